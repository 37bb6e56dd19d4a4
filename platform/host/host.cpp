#include "platform/host/host.h"

#include "platform/sound/audio.h"
#include "platform/machine.h"

namespace pc {
namespace {
Host* attached = nullptr;
}
void attachHost(Host* host) { attached = host; }
Host* attachedHost() { return attached; }

AttachedHost::AttachedHost(Host* host) { attachHost(host); }
AttachedHost::~AttachedHost() {
  closeAudioOutput();
  attachHost(nullptr);
  powerOff();
}
}  // namespace pc
