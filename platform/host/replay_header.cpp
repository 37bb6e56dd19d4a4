/*
 * Loads a recording into shared text and turns its top comment block into numbered name and value
 * pairs, reporting bad input as SettingsError. Reading and parsing are separate, so text already
 * in memory can be parsed without opening the file again. The parser walks by offset and leaves
 * what follows the header unexamined.
 */
#include "platform/host/replay_header.h"

#include <string_view>

#include "platform/bounded_file.h"
#include "platform/settings.h"

namespace pc {

std::shared_ptr<const std::string> readRecording(const std::string& path) {
  BoundedRead read = readBoundedFile(path, kMaxScriptBytes);
  if (!read.text) {
    if (read.reason.compare(0, 16, "cannot be read: ") == 0)
      throw SettingsError("--replay: cannot read " + path + ": " + read.reason.substr(16));
    throw SettingsError("--replay: " + path + " " + read.reason);
  }
  return std::make_shared<const std::string>(std::move(*read.text));
}

std::vector<ReplayHeaderLine> parseReplayHeader(const std::string& text, const std::string& path) {
  std::vector<ReplayHeaderLine> header;
  int number = 1;
  for (std::size_t at = 0; at < text.size(); ++number) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // A CR before the newline is not counted. This test precedes the header-end test, so the line
    // that ends the header is measured too.
    if (end - at > kMaxScriptLineBytes + (end > at && text[end - 1] == '\r' ? 1 : 0)) {
      throw SettingsError("--replay: " + path + ":" + std::to_string(number) + ": the line is longer than " +
                          std::to_string(kMaxScriptLineBytes) + " bytes");
    }
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The header ends at the first line that is not a comment.
    if (!line.empty() && line[0] != '#') break;
    if (line.compare(0, 3, "#! ") == 0) {
      const std::string_view rest = line.substr(3);
      const std::size_t blank = rest.find(' ');
      // Only the first blank splits: "#! a b c" gives name "a" and value "b c"; without a blank
      // the value is empty.
      header.push_back({number, std::string(rest.substr(0, blank)),
                        blank == std::string_view::npos ? "" : std::string(rest.substr(blank + 1))});
    }
  }
  return header;
}

std::vector<ReplayHeaderLine> readReplayHeader(const std::string& path) {
  return parseReplayHeader(*readRecording(path), path);
}

}  // namespace pc
