#pragma once
// The programs this PC carries, by id. Header-only so that tests linking the
// libraries can register the same set as the executable.
#include "game/menu.h"
#include "launcher/starter.h"
#include "platform/dos/process.h"
#include "platform/shell/command.h"
#include "platform/sound/standins.h"

namespace apps {

inline void registerProjectPrograms() {
  pc::registerProgram("menu", game::menuMain);
  pc::registerProgram("starter", launcher::starterMain);
  pc::registerProgram("command", pc::shell::commandMain);
  pc::registerProgram("sbmidchk", pc::sound::sbmidchkMain);
  pc::registerProgram("sbmidi", pc::sound::sbmidiMain);
  pc::registerProgram("sb122old", pc::sound::sb122oldMain);
}

}  // namespace apps
