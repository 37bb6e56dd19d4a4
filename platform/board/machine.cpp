// Power on: every part of the PC back to its first state.
#include "platform/board/machine.h"

#include <vector>

#include "platform/clock.h"
#include "platform/dos/files.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/input/typematic.h"
#include "platform/dos/realmem.h"
#include "platform/screen/video.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"
#include "platform/vtime.h"

namespace pc {
namespace {

std::vector<void (*)()>& registeredResets() {
  static std::vector<void (*)()> resets;
  return resets;
}

}  // namespace

void registerPowerOnReset(void (*reset)()) { registeredResets().push_back(reset); }

void powerOn(const Settings& s) {
  mutableSettings() = s;
  resetVirtualTime(s.speed, s.turbo, s.startTimeOfDay.value_or(-1.0));
  setRefreshService(RefreshService::Typematic, serviceTypematic);
  setRefreshService(RefreshService::Audio, advanceAudio);
  resetTypematic();
  for (void (*reset)() : registeredResets()) reset();
  resetVideo();
  resetKeyboard();
  resetPointer();
  resetRandom();
  closeAllFiles();
  removeAllKeyTraps();
  clearEnvironment();
  std::string blaster = s.blaster.value_or(kDefaultBlaster);
  if (!blaster.empty()) setEnvironmentValue("BLASTER", blaster);
  resetRealMemory();
  resetSoundCard();
}

void powerOff() {
  closeAllFiles();
  removeAllKeyTraps();
}

}  // namespace pc
