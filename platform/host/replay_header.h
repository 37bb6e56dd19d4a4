#pragma once
// The bounds of an input script or recording, and a recording's header
// ("#! NAME VALUE" lines at its top), read without reading the rest.
#include <cstddef>
#include <memory>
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

// The recording at PATH, read once: a regular file of at most
// kMaxScriptBytes, checked before a byte is read, never waited on (a FIFO
// or device is refused). Throws SettingsError ("--replay: FILE...: reason").
std::shared_ptr<const std::string> readRecording(const std::string& path);

// The header's lines in a recording's text, up to the first line that is
// not a comment; a line past kMaxScriptLineBytes is a SettingsError naming
// PATH and the line.
std::vector<ReplayHeaderLine> parseReplayHeader(const std::string& text, const std::string& path);
std::vector<ReplayHeaderLine> readReplayHeader(const std::string& path);

}  // namespace pc
