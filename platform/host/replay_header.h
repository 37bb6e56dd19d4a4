#pragma once
// The bounds of an input script or recording, and a recording's header
// ("#! NAME VALUE" lines at its top), read without reading the rest.
#include <cstddef>
#include <string>
#include <vector>

namespace pc {

// A script or recording is a regular file of at most this size, each line
// (`type` lines and comments too) at most kMaxScriptLineBytes long.
inline constexpr std::size_t kMaxScriptBytes = 64u << 20;
inline constexpr std::size_t kMaxScriptLineBytes = 65536;

struct ReplayHeaderLine {
  int line = 0;
  std::string name;
  std::string value;
};

// The header's lines, up to the first line that is not a comment. The
// file's kind and size are checked before a byte is read, it is read in
// pieces, never blocks (a FIFO or device is refused) and no line is held
// past its bound. Throws SettingsError ("--replay: FILE...: reason").
std::vector<ReplayHeaderLine> readReplayHeader(const std::string& path);

}  // namespace pc
