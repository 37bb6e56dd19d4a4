// Power on: every module of the PC back to its first state.
#include "platform/machine.h"

#include "platform/clock.h"
#include "platform/dos/files.h"
#include "platform/host/input.h"
#include "platform/host/signals.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace pc {

void powerOn(const Settings& s) {
  mutableSettings() = s;
  resetVirtualTime(s.speed, s.turbo, s.startTimeOfDay.value_or(-1.0));
  resetTypematic();
  resetCloseRequests();
  resetVideo();
  resetKeyboard();
  resetPointer();
  resetRandom();
  closeAllFiles();
  removeAllKeyTraps();
  // Has to precede the BLASTER setting below, which it would otherwise wipe out.
  clearEnvironment();
  // A missing setting takes the default, while one given as empty leaves BLASTER undefined.
  std::string blaster = s.blaster.value_or(kDefaultBlaster);
  if (!blaster.empty()) setEnvironmentValue("BLASTER", blaster);
  resetRealMemory();
  resetSoundCard();
}

// Clock, video and key buffer keep their state until the next powerOn.
void powerOff() {
  closeAllFiles();
  removeAllKeyTraps();
}

}  // namespace pc
