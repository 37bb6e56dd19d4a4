/*
 * Ties a run's host to the PC's refresh: attachHost keeps a pointer it does not own, and
 * AttachedHost clears it at the end of the run.
 */
#include "platform/host/host.h"

#include "platform/host/audio_output.h"
#include "platform/host/replay_check.h"
#include "platform/host/signals.h"
#include "platform/board/machine.h"
#include "platform/sound/audio.h"
#include "platform/vtime.h"

namespace pc {
namespace {
Host* attached = nullptr;
// Needs no null test: attachHost sets the pointer before registering this, and registers nullptr
// when there is no host.
void refreshAttached(Nanos) { attached->refresh(); }
}  // namespace

void powerOnWithHost(const Settings& settings) {
  powerOn(settings);
  resetCloseRequests();
  resetReplayCheck();
  setRefreshService(RefreshService::Signals, [](Nanos) { serviceSignals(); });
}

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
