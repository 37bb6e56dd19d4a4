// The settings file: whatever it holds, the PC starts; a line it cannot use
// is a note naming a line of the file, never an error that stops it.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/command_line.h"
#include "platform/settings.h"
#include "platform/host/settings_file.h"

namespace {
std::string config;  // the scratch directory stands for XDG_CONFIG_HOME
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory();
  config = std::filesystem::current_path().string();
  return 0;
}

// An input starting "#*" and a byte k is a generator: the rest repeated to
// (k % 4 + 1) half MiB plus k / 4 bytes, so that the file reaches the size
// bound and passes it (libFuzzer's own inputs stay far smaller).
std::string fileText(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (size < 4 || data[0] != '#' || data[1] != '*') return text;
  const std::string piece = text.substr(3);
  const std::size_t length = pc::kSettingsFileMostBytes / 2 * (data[2] % 4 + 1) + data[2] / 4;
  text.clear();
  text.reserve(length);
  while (text.size() < length) text.append(piece, 0, std::min(piece.size(), length - text.size()));
  return text;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::create_directories("nebula-run");
  const std::string text = fileText(data, size);
  fuzz::writeFile("nebula-run/settings.conf", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());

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
  const std::string file = config + "/nebula-run/settings.conf";
  if (text.size() > pc::kSettingsFileMostBytes) {
    // Refused whole, unread.
    if (line.notes.size() != 1 || line.notes[0] != file + " is larger than 1 MiB; it is not used") std::abort();
    return 0;
  }
  // At most the cap of lines named, in order, then one count of the rest.
  const std::string prefix = file + ", line ";
  const std::string more = file + ": and ";
  long previous = 0;
  std::vector<std::string> fileNotes;
  for (const std::string& note : line.notes) {
    // A recording the file names may hold names no longer used: its own notes.
    const std::string retired = "\" is not a setting; the line is not used";
    if (note.compare(0, file.size(), file) == 0) fileNotes.push_back(note);
    else if (note.size() < retired.size() || note.compare(note.size() - retired.size(), retired.size(), retired) != 0) std::abort();
  }
  for (std::size_t i = 0; i < fileNotes.size(); ++i) {
    const std::string& note = fileNotes[i];
    if (i == pc::kSettingsFileMostNotes || note.compare(0, more.size(), more) == 0) {
      if (i != fileNotes.size() - 1 || note.compare(0, more.size(), more) != 0) std::abort();
      continue;
    }
    if (note.compare(0, prefix.size(), prefix) != 0) std::abort();
    const long number = std::strtol(note.c_str() + prefix.size(), nullptr, 10);
    if (number < previous || number < 1 || static_cast<std::size_t>(number) > lines) std::abort();
    previous = number;
  }
  if (fileNotes.size() > pc::kSettingsFileMostNotes + 1) std::abort();
  const pc::SettingsFileContents contents = pc::parseSettingsText(text);
  int before = 0;
  for (const pc::SettingsFileEntry& entry : contents.entries) {
    if (entry.line < before || static_cast<std::size_t>(entry.line) > lines) std::abort();
    before = entry.line;
  }
  return 0;
}
