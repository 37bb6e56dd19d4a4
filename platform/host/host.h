#pragma once
// The PC's connection to the outside: a window or none. The attached host is
// called at every virtual refresh to show the screen and take its input.
#include "platform/settings.h"

namespace pc {

class Host {
 public:
  virtual ~Host() = default;
  // Shows the current screen and feeds the host's input to the PC.
  virtual void refresh() = 0;
};

void attachHost(Host* host);  // nullptr: headless and silent, no input
Host* attachedHost();

// Power on for a run of a host: the board's powerOn, then the host's own
// state afresh (close requests, the replay check) and a caught signal
// served at every refresh.
void powerOnWithHost(const Settings& settings);

// A run's host for as long as the run lasts; at its end the audio output is
// closed, the host let go and the PC powered off.
class AttachedHost {
 public:
  explicit AttachedHost(Host* host);
  ~AttachedHost();
  AttachedHost(const AttachedHost&) = delete;
  AttachedHost& operator=(const AttachedHost&) = delete;
};

}  // namespace pc
