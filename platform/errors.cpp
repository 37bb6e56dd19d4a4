// The run-time error and its report's first line.
#include "platform/errors.h"

namespace pc {
namespace {

std::string joined(const std::string& text, const std::string& where) {
  if (where.empty()) return text;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  return text + (where.rfind("in ", 0) == 0 ? " " : ": ") + where;
}

}  // namespace

// The base class is built first, so joined() reads both strings before the members take them by
// move.
RuntimeError::RuntimeError(std::string text, std::string where)
    : std::runtime_error(joined(text, where)), text_(std::move(text)), where_(std::move(where)) {}

void raise(const char* text, const std::string& where) { throw RuntimeError(text, where); }

std::string errorLine(const RuntimeError& error) { return joined(error.text(), error.where()); }

}  // namespace pc
