#pragma once
// The run-time error: a failing service throws it; the program runner
// (platform/dos/process.h) shows the report ("<text>", where, "Hit any key to return to system"), waits for
// a key and ends the program with a non-zero status.
#include <stdexcept>
#include <string>

namespace pc {

namespace errors {
inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kInputPastEnd = "Input past end of file";
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kBadFileNumber = "Bad file number";
inline constexpr const char* kFileAlreadyOpen = "File already open";
inline constexpr const char* kPathFileAccess = "Path/File access error";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kBadFileFormat = "Bad file format";
inline constexpr const char* kBadFileMode = "Bad file mode";
inline constexpr const char* kTooManyFiles = "Too many files";
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kLineBufferOverflow = "Line buffer overflow";
inline constexpr const char* kNotEnoughMemory = "Not enough memory";
}  // namespace errors

class RuntimeError : public std::runtime_error {
 public:
  // text: the system's error text; where: the place (a file name, an
  // operation) and any hint for the user, may be empty.
  RuntimeError(std::string text, std::string where = {});
  const std::string& text() const { return text_; }
  const std::string& where() const { return where_; }

 private:
  std::string text_;
  std::string where_;
};

[[noreturn]] void raise(const char* text, const std::string& where = {});

// The report's first line: the text, then the place. A place that reads on
// from the text ("in \"options.dat\" ...") follows a blank, any other a
// colon: File not found: "rip.joo".
std::string errorLine(const RuntimeError& error);

}  // namespace pc
