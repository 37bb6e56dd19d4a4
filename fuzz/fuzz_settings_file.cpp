// The settings file: whatever it holds, the PC starts; a line it cannot use
// is a note naming a line of the file, never an error that stops it.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/settings.h"
#include "platform/settings_file.h"

namespace {
std::string config;  // the scratch directory stands for XDG_CONFIG_HOME
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory();
  config = std::filesystem::current_path().string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::create_directories("nebula-run");
  fuzz::writeFile("nebula-run/settings.conf", data, size);

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;

  pc::CommandLine line;
  try {
    line = pc::parseCommandLine({}, [](const char* name) -> const char* {
      return std::string(name) == "XDG_CONFIG_HOME" ? config.c_str() : nullptr;
    });
  } catch (...) {
    std::abort();  // the file's content must never stop the PC
  }
  const std::string prefix = config + "/nebula-run/settings.conf, line ";
  for (const std::string& note : line.notes) {
    if (note.compare(0, prefix.size(), prefix) != 0) std::abort();
    const long number = std::strtol(note.c_str() + prefix.size(), nullptr, 10);
    if (number < 1 || static_cast<std::size_t>(number) > lines) std::abort();
  }
  const pc::SettingsFileContents contents = pc::parseSettingsText(text);
  int previous = 0;
  for (const pc::SettingsFileEntry& entry : contents.entries) {
    if (entry.line < previous || static_cast<std::size_t>(entry.line) > lines) std::abort();
    previous = entry.line;
  }
  return 0;
}
