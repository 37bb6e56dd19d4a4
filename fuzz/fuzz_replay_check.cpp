// A recording's header ("#! NAME VALUE") and its check lines ("#% ..."
// fingerprint lines, "#= SECOND DIGEST"): whatever the text, the header is
// its lines or one clear error, the check lines are read without a crash,
// every second kept is positive, and what a message would show of a line
// has no control character left.
#include <cstdint>
#include <string>

#include "platform/host/replay_check.h"
#include "platform/notes.h"
#include "platform/host/replay_header.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    for (const pc::ReplayHeaderLine& line : pc::parseReplayHeader(text, "fuzz.txt")) {
      if (line.line < 1 || line.name.find('\n') != std::string::npos) __builtin_trap();
    }
  } catch (const pc::SettingsError& error) {
    if (std::string(error.what()).rfind("--replay: fuzz.txt:", 0) != 0) __builtin_trap();
  }
  const pc::RecordedCheck recorded = pc::parseRecordedCheck(text);
  for (const auto& [second, digest] : recorded.expected) {
    if (second <= 0 || digest.find('\n') != std::string::npos) __builtin_trap();
  }
  for (const std::string& line : recorded.prints) {
    if (line.rfind("#% ", 0) != 0) __builtin_trap();
    for (char c : pc::escapeControls(line)) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
    }
  }
  return 0;
}
