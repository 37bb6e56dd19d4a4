#include "platform/host/host.h"

#include "platform/host/audio_output.h"
#include "platform/board/machine.h"
#include "platform/sound/audio.h"
#include "platform/vtime.h"

namespace pc {
namespace {
Host* attached = nullptr;
void refreshAttached(Nanos) { attached->refresh(); }
}  // namespace

void attachHost(Host* host) {
  attached = host;
  setRefreshService(RefreshService::Host, host ? refreshAttached : nullptr);
}
Host* attachedHost() { return attached; }

AttachedHost::AttachedHost(Host* host) { attachHost(host); }
AttachedHost::~AttachedHost() {
  closeAudioOutput();
  attachHost(nullptr);
  powerOff();
}
}  // namespace pc
