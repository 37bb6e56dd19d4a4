// Power on: every part of the PC back to its first state, and the wiring
// between the parts.
#include "platform/board/machine.h"

#include "platform/clock.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "platform/dos/realmem.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/input/typematic.h"
#include "platform/ports.h"
#include "platform/screen/video.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"
#include "platform/vtime.h"

namespace pc {
namespace {

// The ports on the board itself: the keyboard controller's data port and the
// VGA's colour registers and input status.
void attachBuiltInPorts() {
  attachPorts(0x60, 0x60, [](std::uint16_t) { return keyboardDataByte(); }, nullptr);
  attachPorts(0x3C7, 0x3C9, detail::dacIn, detail::dacOut);
  attachPorts(
      0x3DA, 0x3DA, [](std::uint16_t) { return static_cast<std::uint8_t>(inVerticalRetrace() ? 0x09 : 0x00); },
      nullptr);
}

}  // namespace

void powerOn(const Settings& s) {
  mutableSettings() = s;
  resetVirtualTime(s.speed, s.turbo, s.startTimeOfDay.value_or(-1.0));
  setRefreshService(RefreshService::Typematic, serviceTypematic);
  setRefreshService(RefreshService::Audio, advanceAudio);
  attachBuiltInPorts();
  setCheckPointService(serveKeyTraps);
  setBreakEnd(endProgram);
  // What a child program does not see of its parent's: put aside while it
  // runs, in this order.
  setProgramStateHooks({openFileHooks(), {putAsideKeyTraps, bringBackKeyTraps}, programMemoryHooks()});
  resetTypematic();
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
