#include "platform/notes.h"

#include <cstdio>
#include <set>

namespace pc {
namespace {

std::string& name() {
  static std::string value = "pc";
  return value;
}

std::set<std::string>& noted() {
  static std::set<std::string> keys;
  return keys;
}

// A valid UTF-8 sequence's length at `at` (2 to 4), or 0.
std::size_t sequenceLength(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
  if (lead >= 0xf5 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
  // Overlong and surrogate forms, and the C1 controls (U+0080 to U+009F).
  if (length == 3 && ((lead == 0xe0 && byte(at + 1) < 0xa0) || (lead == 0xed && byte(at + 1) >= 0xa0))) return 0;
  if (length == 4 && ((lead == 0xf0 && byte(at + 1) < 0x90) || (lead == 0xf4 && byte(at + 1) >= 0x90))) return 0;
  if (length == 2 && lead == 0xc2 && byte(at + 1) < 0xa0) return 0;
  return length;
}

}  // namespace

std::string escapeControls(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++at;
    } else if (std::size_t length = c >= 0x80 ? sequenceLength(text, at) : 0; length > 0) {
      out.append(text, at, length);
      at += length;
    } else {
      // A control character or a byte of no character: \x1b, as C writes it.
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
      ++at;
    }
  }
  return out;
}

void setProgramName(const std::string& value) { name() = value.empty() ? "pc" : value; }
const std::string& programName() { return name(); }

void hostNote(const std::string& text) {
  // One write per line, so that lines of two processes never interleave.
  // Names and texts from files and arguments reach the terminal with their
  // control characters escaped: an escape sequence in a file name is shown,
  // never acted on.
  const std::string line = escapeControls(name() + ": " + text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void hostNoteOnce(const std::string& key, const std::string& text) {
  // insert reports true only for a new key, so a later call with the same key is silent even if
  // its text differs.
  if (noted().insert(key).second) hostNote(text);
}

bool hostNoted(const std::string& key) { return noted().count(key) != 0; }

}  // namespace pc
