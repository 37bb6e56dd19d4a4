#include "launcher/starter.h"
namespace launcher {
void starterMain() {}
}  // namespace launcher
