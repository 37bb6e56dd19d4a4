#include "platform/host/host.h"

namespace pc {
namespace {
Host* attached = nullptr;
}
void attachHost(Host* host) { attached = host; }
Host* attachedHost() { return attached; }
}  // namespace pc
