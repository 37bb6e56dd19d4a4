// Scripts and recordings as large as their bounds, grown from a small
// input: its first line is repeated until the text reaches a size the
// input's first two bytes choose (up to a little past 64 MiB), the rest of
// the input follows as the script's end. The reader either yields events
// in time order, holding far fewer than one a typed letter at a time, or a
// ScriptError naming a line; the replay header reader, given the same text
// as a file, returns its lines or a SettingsError, never more.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/script.h"
#include "platform/host/replay_header.h"
#include "platform/settings.h"
#include "platform/vtime.h"

namespace {

std::string grown(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return {};
  // 0 to 2^16-1 steps of 1 KiB: the 64 MiB bound lies at step 65536 - a few.
  const std::size_t target = (std::size_t{data[0]} << 8 | data[1]) * 1025;
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t lineEnd = rest.find('\n');
  std::string unit = lineEnd == std::string::npos ? rest : rest.substr(0, lineEnd + 1);
  std::string text;
  if (!unit.empty()) {
    text.reserve(target + rest.size());
    while (text.size() < target) text += unit;
  }
  text += rest;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = grown(data, size);
  if (text.size() <= pc::kMaxScriptBytes) {
    try {
      pc::ScriptReader reader(text, "fuzz");
      pc::Nanos previous = 0;
      // Enough events to reach deep into a large script, few enough to stay quick.
      for (int i = 0; i < 2'000'000; ++i) {
        auto event = reader.next();
        if (!event) break;
        if (event->time < previous || event->line < 1) std::abort();
        previous = event->time;
      }
    } catch (const pc::ScriptError& error) {
      if (std::string(error.what()).rfind("fuzz:", 0) != 0) std::abort();
    }
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-replay-XXXXXX").string();
  char* path = pattern.data();
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  try {
    for (const pc::ReplayHeaderLine& line : pc::readReplayHeader(path)) {
      if (line.line < 1 || line.name.size() > pc::kMaxScriptLineBytes) std::abort();
    }
  } catch (const pc::SettingsError& error) {
    if (std::string(error.what()).rfind("--replay: ", 0) != 0) std::abort();
  }
  ::unlink(path);
  return 0;
}
