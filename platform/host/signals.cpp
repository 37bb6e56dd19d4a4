#include "platform/host/signals.h"

#include <unistd.h>

#include <csignal>

#include "platform/dos/process.h"
#include "platform/host/recorder.h"
#include "platform/input/keyboard.h"
#include "platform/machine.h"
#include "platform/vtime.h"

namespace pc {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;
bool signalServed = false;
int closeRequests = 0;

extern "C" void onSignal(int signal) {
  if (caughtSignal != 0) _exit(128 + signal);  // the second one: at once
  caughtSignal = signal;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void installSignalHandlers() {
  caughtSignal = 0;
  signalServed = false;
  for (int s : kSignals) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
}

void removeSignalHandlers() {
  for (int s : kSignals) std::signal(s, SIG_DFL);
}

void serviceSignals() {
  if (caughtSignal != 0 && !signalServed) {
    signalServed = true;
    requestClose();
  }
}

void requestClose() {
  recordClose();
  if (++closeRequests >= 2) throw PowerOff{0};
  requestBreak();
}

int closeRequestCount() { return closeRequests; }

bool signalCaught() { return caughtSignal != 0; }

void resetCloseRequests() {
  closeRequests = 0;
  caughtSignal = 0;
  signalServed = false;
}

// A caught signal is served at each refresh, close requests are forgotten at
// power on. Wired in with this file, which is linked in exactly when
// something can catch a signal or ask to close.
namespace {
const bool kWiredIn = (setRefreshService(RefreshService::Signals, [](Nanos) { serviceSignals(); }),
                       registerPowerOnReset(resetCloseRequests), true);
}  // namespace

}  // namespace pc
