// The run-time error and its report.
#include "platform/errors.h"

#include <cstdio>

#include "platform/input/keyboard.h"
#include "platform/screen/video_internal.h"
#include "platform/vtime.h"

namespace pc {
namespace {

std::string joined(const std::string& text, const std::string& where) {
  if (where.empty()) return text;
  return text + (where.rfind("in ", 0) == 0 ? " " : ": ") + where;
}

}  // namespace

RuntimeError::RuntimeError(std::string text, std::string where)
    : std::runtime_error(joined(text, where)), text_(std::move(text)), where_(std::move(where)) {}

void raise(const char* text, const std::string& where) { throw RuntimeError(text, where); }

std::string errorLine(const RuntimeError& error) { return joined(error.text(), error.where()); }

void showRuntimeErrorReport(const RuntimeError& error) {
  const std::string lines[] = {errorLine(error), "Hit any key to return to system"};
  // The failed program's handlers must not run while the report waits.
  removeAllKeyTraps();
  // The report goes to standard error; the screen copy does not echo.
  detail::setStdoutEcho(false);
  for (const std::string& line : lines) {
    detail::writeText(line, true);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
  detail::setStdoutEcho(true);
  while (readKey().empty()) waitRefresh();
}

}  // namespace pc
