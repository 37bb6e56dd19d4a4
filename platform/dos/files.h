#pragma once
// DOS's file services: files of drive C: (the current directory and nothing
// outside it), text input fields, text output lines, byte access, deletion,
// the environment. Names match without regard to case.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/program_state.h"

namespace pc {

// The longest field readField gives, BASIC's longest string; a longer one
// is the error "Line buffer overflow" naming the file.
inline constexpr std::size_t kMaxFieldLength = 32767;

void openTextInput(const std::string& name, int number);
void openTextOutput(const std::string& name, int number);
void closeFile(int number);
std::string readField(int number);
void writeLine(int number, const std::string& text);

int freeFileNumber();
void openByteFile(const std::string& name, int number);
std::int32_t fileLength(int number);
std::string readBytes(int number, int count);

void deleteFile(const std::string& name);
std::string environmentValue(const std::string& name);

// The host path of a DOS name on drive C: (the current directory), matched
// without regard to case; nullopt when no such entry exists on the drive
// (a name that leads out of it, or a link that does, has none).
std::optional<std::string> findDosFile(const std::string& name);
// The first of NAMES that findDosFile finds (a program word as .com, .exe,
// .bat), looked up together; nullopt when none is there.
std::optional<std::string> findFirstDosFile(const std::vector<std::string>& names);
// Renames as DOS does: fails (false) when the source is missing or the
// target already exists.
bool renameDosFile(const std::string& from, const std::string& to);

// The PC's DOS environment (set up at power on from the host's settings).
void setEnvironmentValue(const std::string& name, const std::string& value);
void clearEnvironment();

// A program's end closes its files.
void closeAllFiles();
// A child program starts with no files open; the parent's come back when
// it has ended.
ProgramStateHooks openFileHooks();
int openFileCount();

}  // namespace pc
