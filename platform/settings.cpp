#include "platform/settings.h"

namespace pc {
namespace {
Settings current;
}
const Settings& settings() { return current; }
Settings& mutableSettings() { return current; }
}  // namespace pc
