/*
 * Writes prefixed lines to standard error, using two pieces of state that last for the whole
 * process: the prefix and the set of keys already noted.
 */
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

}  // namespace

void setProgramName(const std::string& value) { name() = value.empty() ? "pc" : value; }
const std::string& programName() { return name(); }

void hostNote(const std::string& text) {
  // One write per line, so that lines of two processes never interleave.
  const std::string line = name() + ": " + text + "\n";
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
