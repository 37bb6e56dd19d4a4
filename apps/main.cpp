// The PC's one executable. Each program file of the game directory is a copy
// of it with a trailer naming the program it starts; in the installed game
// they are hard links to one copy marked "by-name", and the file's name says
// which program it starts. One of them, `setup`, is no program of the PC: it
// edits options.dat on the host.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "apps/manual.h"
#include "apps/options_setup.h"
#include "apps/programs.h"
#include "platform/host/run.h"
#include "platform/dos/process.h"
#include "platform/notes.h"
#include "platform/host/command_line.h"
#include "platform/settings.h"
#include "platform/host/settings_file.h"
#include "platform/xdg.h"

namespace {

// The set-up program runs on the host, beside the PC rather than in it.
constexpr const char* kSetup = "setup";

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "menu.jod" -> "menu": what the file is called without its extension.
std::string programIdOfName(const std::string& path) {
  std::string name = baseName(path);
  if (std::size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a program file: this executable's own bytes (without any trailer of
// its own) and the program's trailer.
int stampProgram(const std::string& id, const std::string& path) {
  if (!pc::programRegistered(id) && id != pc::kProgramByName && id != kSetup) {
    pc::hostNote("no program \"" + id + "\" to stamp");
    return 2;
  }
  std::string body = readWholeFile("/proc/self/exe");
  if (body.empty()) {
    pc::hostNote("cannot read the executable");
    return 1;
  }
  if (pc::programIdOfPath("/proc/self/exe")) body.resize(body.size() - pc::programTrailer("x").size());
  if (!pc::writeProgramFile(path, id, body)) {
    pc::hostNote("cannot write " + path);
    return 1;
  }
  return 0;
}

// Where --help and the settings template send the player for docs/*.md:
// the installed game's documentation, which its launcher script names,
// else the source tree's docs/.
std::string docsDirectory() {
  const char* installed = std::getenv("NEBULA_RUN_DOC_DIR");
  if (!installed || *installed != '/') return "docs";
  std::error_code ec;
  const std::filesystem::path docs = std::filesystem::path(installed) / "docs";
  if (!std::filesystem::is_regular_file(docs / "settings.md", ec)) return "docs";
  return docs.string();
}

// The installed game's first start: a template of every setting, never
// written over.
int writeSettingsTemplate() {
  std::string path = pc::settingsFilePath([](const char* name) { return std::getenv(name); });
  if (path.empty()) return 0;  // no home: nothing to keep it in
  std::string reason;
  if (!pc::writeSettingsFileOnce(path, pc::settingsTemplate(docsDirectory()), reason)) {
    pc::hostNote("cannot write the settings file " + reason);
    return 1;
  }
  return 0;
}

// The directory the set-up program works in when this start is it: the
// game directory's `setup` file works in its own directory, `pc setup ...`
// in the current one. nullopt for every other start.
std::optional<std::filesystem::path> setupDirectory(const std::string& self, std::vector<std::string>& arguments) {
  auto stamped = pc::programIdOfPath("/proc/self/exe");
  std::error_code ec;
  if ((stamped && *stamped == kSetup) ||
      (stamped && *stamped == pc::kProgramByName && programIdOfName(self) == kSetup)) {
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
  }
  if (!stamped && !arguments.empty() && arguments.front() == kSetup) {
    arguments.erase(arguments.begin());
    return std::filesystem::current_path();
  }
  return std::nullopt;
}

// Started in another folder, starter shows DOS's "File not found" on the
// PC's screen; the terminal says where the game directory is.
void hintGameDirectory() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // DOS finds its files whatever their case: OPTIONS.DAT is options.dat.
  auto has = [&](const fs::path& dir, const char* file) {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string entry = it->path().filename().string();
      if (entry.size() == std::strlen(file) &&
          std::equal(entry.begin(), entry.end(), file, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) return true;
      }
    }
    return false;
  };
  const fs::path here = fs::current_path(ec);
  if (has(here, "options.dat") && has(here, "menu.jod")) return;
  if (has(here, "options.dat") && has(here, "menu.exe")) {
    pc::hostNote(here.string() + " has menu.exe but no menu.jod, as a run ended by its power "
                 "switch (a script's end, a kill) leaves it; rename menu.exe to menu.jod and delete kartu.bat");
    return;
  }
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec).parent_path();
  std::string where;
  if (!exe.empty() && exe != here && has(exe, "options.dat"))
    where = "the game directory is " + exe.string() + " (cd there and run ./starter)";
  else
    where = "start the game in its directory (build/game of a build), or with nebula-run, the installed launcher";
  pc::hostNote(here.string() + " has no " + (has(here, "options.dat") ? "menu.jod" : "options.dat") +
               ", so it is not the game directory; " + where);
}

}  // namespace

int main(int argc, char** argv) {
  apps::registerProjectPrograms();
  std::string self = argc > 0 ? argv[0] : "pc";
  pc::setProgramName(baseName(self));
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto dir = setupDirectory(self, arguments)) {
    return apps::setupMain(arguments, dir->string(), isatty(0) && isatty(1), std::cin, std::cout, std::cerr);
  }

  pc::CommandLine line;
  try {
    line = pc::parseCommandLine(arguments, [](const char* name) { return std::getenv(name); });
  } catch (const pc::SettingsError& error) {
    pc::hostNote(error.what());
    return 2;
  }
  // The build's and the installer's own calls say nothing of the file.
  if (line.stampId.empty() && !line.writeSettingsTemplate) {
    for (const std::string& note : line.notes) pc::hostNote(note);
  }
  if (line.help) {
    std::cout << pc::helpText(baseName(self), docsDirectory());
    return 0;
  }
  if (line.version) {
    std::cout << apps::versionText(baseName(self));
    return 0;
  }
  if (!line.stampId.empty()) return stampProgram(line.stampId, line.stampPath);
  if (line.writeSettingsTemplate) return writeSettingsTemplate();

  // Which program this file is: its trailer, else its name, else (the plain
  // executable) the first word.
  std::string id;
  auto stamped = pc::programIdOfPath("/proc/self/exe");
  if (stamped && *stamped != pc::kProgramByName) {
    id = *stamped;
  } else if (stamped && pc::programRegistered(programIdOfName(self))) {
    id = programIdOfName(self);  // one of the installed game's hard links
  } else if (stamped) {
    pc::hostNote("this file starts the program its name says (starter, menu.jod, sbmidchk.exe, sbmidi.exe, "
                 "sb122old.exe, setup); \"" + baseName(self) + "\" is none of them");
    return 2;
  } else if (pc::programRegistered(programIdOfName(self))) {
    id = programIdOfName(self);
  } else if (!line.words.empty() && pc::programRegistered(line.words.front())) {
    id = line.words.front();
    line.words.erase(line.words.begin());
  } else {
    std::cerr << baseName(self)
              << ": which program? Run ./starter in the game directory, or name one of: "
                 "starter, menu, command, sbmidchk, sbmidi, sb122old, or setup (see --help)\n";
    return 2;
  }
  if (line.settings.headless && line.settings.script.empty() && line.settings.scriptText.empty()) {
    std::cerr << baseName(self) << ": --headless needs --script FILE or --replay FILE: without one nothing "
                                   "would end the run\n";
    return 2;
  }
  // A relative XDG folder is ignored; the start says so at once.
  pc::xdgFolder("XDG_DATA_HOME", std::getenv("XDG_DATA_HOME"));
  pc::xdgFolder("XDG_CONFIG_HOME", std::getenv("XDG_CONFIG_HOME"));
  // The installed game's screenshots and videos go to the user's folders.
  if (stamped && *stamped == pc::kProgramByName) {
    auto environment = [](const char* name) { return std::getenv(name); };
    const std::string pictures = pc::userDirectory("PICTURES", environment);
    const std::string videos = pc::userDirectory("VIDEOS", environment);
    if (!pictures.empty()) line.settings.pictureDir = pictures + "/nebula-run";
    if (!videos.empty()) line.settings.videoDir = videos + "/nebula-run";
  }
  if (id == "starter") hintGameDirectory();
  std::string programArguments;
  for (const std::string& word : line.words) {
    if (!programArguments.empty()) programArguments += ' ';
    programArguments += word;
  }
  try {
    return pc::runPc(line.settings, id, programArguments);
  } catch (const pc::HostError& error) {
    pc::hostNote(error.what());
    return error.status();
  } catch (const std::exception& error) {
    pc::hostNote(std::string("internal error: ") + error.what());
    return 3;
  }
}
