#pragma once
// DOS's file services: files of drive C: (the current directory and nothing
// outside it), text input fields, text output lines, byte access, deletion,
// the environment. Names match without regard to case.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// The installed game's drive C: is an overlay: the current directory (the
// player's folder) over `folder`, the shipped files, which are only read.
// Every write goes to the player's folder; a shipped file that is deleted or
// renamed is hidden by a whiteout there, and renamed it is a link to the
// shipped file. Empty: the drive is the current directory alone.
void setDriveUnderlay(const std::string& folder);
// Takes back the renames and deletions of shipped files that runs made in
// the player's folder (a music-off game leaves menu.jod as menu.exe), so the
// shipped files are the install's own at every start.
void restoreShippedFiles();
// The shipped files that the drive's root shows (neither hidden nor covered
// by a file of the player's): name and path. Empty without an underlay.
std::vector<std::pair<std::string, std::string>> shownShippedFiles();
// The overlay's own entries in the player's folder (whiteouts): no files
// of the drive.
bool isOverlayEntry(const std::string& name);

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
