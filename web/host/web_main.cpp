// The page's PC. The glue calls main with the page's settings as
// NAME=VALUE words (the settings rows' names, from the page's address and
// its own choices); the game directory is /game, laid out by the glue
// before the call but for the program files, which are written here.
#include <emscripten.h>

#include <iostream>
#include <string>
#include <vector>

#include "apps/programs.h"
#include "platform/dos/process.h"
#include "platform/host/command_line.h"
#include "platform/host/run.h"
#include "platform/notes.h"
#include "platform/settings.h"
#include "web/host/web_host.h"
#include "web/host/web_page.h"

namespace {

// The program files of the game directory: each only its trailer, which
// names the program it starts (the page has one executable, this one).
bool layOutPrograms() {
  const char* const files[][2] = {{"starter", "starter"},   {"menu", "menu.jod"},
                                  {"sbmidchk", "sbmidchk.exe"}, {"sbmidi", "sbmidi.exe"},
                                  {"sb122old", "sb122old.exe"}};
  for (const auto& file : files) {
    if (!pc::writeProgramFile(file[1], file[0])) {
      pc::hostNote(std::string("cannot write ") + file[1] + " in the page's game directory");
      return false;
    }
  }
  return true;
}

int run(int argc, char** argv) {
  apps::registerProjectPrograms();
  pc::setProgramName("nebula-run");
  // The page's settings, each by its row, become the options the desktop
  // would be given, checked by the same rules: a flag is on for 1, true,
  // yes or on.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const std::size_t eq = word.find('=');
    const std::string name = word.substr(0, eq);
    const pc::SettingRow* row = pc::findSetting(name);
    if (eq == std::string::npos || !row) {
      pc::hostNote("the page has no setting \"" + name + "\"");
      return 2;
    }
    const std::string value = word.substr(eq + 1);
    if (row->argument) {
      arguments.push_back("--" + name + "=" + value);
    } else if (value == "1" || value == "true" || value == "yes" || value == "on") {
      arguments.push_back("--" + name);
    } else if (!(value == "0" || value == "false" || value == "no" || value == "off")) {
      pc::hostNote(name + " is on or off (1 or 0), not \"" + value + "\"");
      return 2;
    }
  }
  pc::CommandLine line;
  try {
    line = pc::parseCommandLine(arguments, [](const char*) -> const char* { return nullptr; });
  } catch (const pc::SettingsError& error) {
    pc::hostNote(error.what());
    return 2;
  }
  for (const std::string& note : line.notes) pc::hostNote(note);
  if (!layOutPrograms()) return 1;
  try {
    return web::runInPage(line.settings, "starter");
  } catch (const pc::HostError& error) {
    pc::hostNote(error.what());
    return error.status();
  } catch (const std::exception& error) {
    pc::hostNote(std::string("internal error: ") + error.what());
    return 3;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = run(argc, argv);
  std::cout.flush();
  std::cerr.flush();
  pageFinished(status);
  return status;
}
