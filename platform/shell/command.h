#pragma once
// The command interpreter "command": runs programArguments() as one command
// line, which may name a batch file. It knows the built-ins that the
// launcher's commands and batch file need: cls, ren, goto, if errorlevel,
// ":label" lines, and "> nul" after a command.
#include <string>

namespace pc::shell {

void commandMain();

// The interpreter's own messages.
inline constexpr const char* kBadCommand = "Bad command or file name";
inline constexpr const char* kDuplicateOrNotFound = "Duplicate file name or file not found";
inline constexpr const char* kLabelNotFound = "Label not found";
inline constexpr const char* kSyntaxError = "Syntax error";
inline constexpr const char* kParameterMissing = "Required parameter missing";
inline constexpr const char* kTooManyParameters = "Too many parameters";
inline constexpr const char* kInvalidParameter = "Invalid parameter";
inline constexpr const char* kBatchFileMissing = "Batch file missing";
inline constexpr const char* kRedirectUnsupported = "Redirection to a file is not supported";

}  // namespace pc::shell
