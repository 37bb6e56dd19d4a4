#include "platform/host/signals.h"

#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "platform/dos/process.h"
#include "platform/host/recorder.h"
#include "platform/input/keyboard.h"
#include "platform/board/machine.h"
#include "platform/vtime.h"

namespace pc {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t laterSignal = 0;  // one that ends the PC
bool signalServed = false;
bool laterServed = false;
int closeRequests = 0;
std::int64_t firstAtMs = 0;

// A second signal this soon after the first is the same request (a double
// Ctrl+C, a terminal's SIGHUP and SIGTERM together): the break's tidy-up,
// the launcher's own, goes on.
constexpr std::int64_t kSameRequestMs = 2000;

std::int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);  // safe in a handler
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Never an exit from here: the PC ends at its next refresh, and the host's
// tidy-up (the outputs put in place, whole) runs to its end whatever comes.
extern "C" void onSignal(int signal) {
  if (caughtSignal == 0) {
    firstAtMs = nowMs();
    caughtSignal = signal;
  } else if (nowMs() - firstAtMs >= kSameRequestMs) {
    laterSignal = signal;
  }
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void installSignalHandlers() {
  caughtSignal = 0;
  laterSignal = 0;
  signalServed = false;
  laterServed = false;
  for (int s : kSignals) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
  // Past a file-size limit a write fails as on a full disk, and is told.
  std::signal(SIGXFSZ, SIG_IGN);
}

void removeSignalHandlers() {
  for (int s : kSignals) std::signal(s, SIG_DFL);
}

void serviceSignals() {
  if (caughtSignal != 0 && !signalServed) {
    signalServed = true;
    requestClose();
  }
  if (laterSignal != 0 && !laterServed) {
    laterServed = true;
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
  laterSignal = 0;
  signalServed = false;
  laterServed = false;
}

}  // namespace pc
