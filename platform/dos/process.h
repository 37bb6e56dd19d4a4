#pragma once
// Programs in one PC: each program is an entry function with fresh state of
// its own; its file in the current directory decides what runs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/program_state.h"

namespace pc {

class RuntimeError;
using ProgramEntry = void (*)();

// Registers a program of this project under its id ("starter", "menu",
// "command", "sbmidchk", "sbmidi", "sb122old").
void registerProgram(const std::string& id, ProgramEntry entry);
bool programRegistered(const std::string& id);

// The id a program file in the current directory stands for, when it is one
// of this project's executables (by content); nullopt otherwise.
std::optional<std::string> programIdOfFile(const std::string& dosName);

// The argument text the running program was started with ("/u").
const std::string& programArguments();
// The id of the running program; empty when none runs.
const std::string& runningProgram();
// How many programs are running: 1 for the first, 2 inside its child...
int programDepth();

// Ends the running program and starts the named file's program in its place.
// Closes all files first. Never returns. A missing or foreign file is the
// run-time error "File not found" in the calling program.
[[noreturn]] void runProgram(const std::string& name);
// Closes all files and ends the program with status 0.
[[noreturn]] void endProgram();
// Ends the program with a status (the stand-in programs' exit codes).
[[noreturn]] void endProgramWithStatus(int status);

// Runs one command line through the command interpreter as a child program
// and returns when it has finished; the caller's files and traps are kept.
void runShellCommand(const std::string& command);

// Runs a program file of the current directory as a child of the running
// program and returns its exit status; nullopt when the file is missing or
// not one of this project's executables. The command interpreter uses it.
std::optional<int> runChildProgramFile(const std::string& dosName, const std::string& arguments);
// Runs a registered program directly as a child (the command interpreter).
int runChildProgram(const std::string& id, const std::string& arguments);

// Unwinds a program: only the program runner catches these.
struct ProgramSwitch {
  std::string file;
  std::string id;  // the program the file stands for
};
struct ProgramEnd {
  int status;
};
// Ends the whole PC at once, through every program (a script's `end`, a
// second close of the window). Caught by runFirstProgram only.
struct PowerOff {
  int status;
};

// The exit status of a program that a run-time error ended.
inline constexpr int kRuntimeErrorStatus = 1;

// The run-time error's report: shown on the current screen and on standard
// error, then a key is waited for (refresh by refresh). The runner shows it
// when a program fails.
void showRuntimeErrorReport(const RuntimeError& error);

// Starts the PC's first program and runs until it ends; returns its status.
int runFirstProgram(const std::string& id, const std::string& arguments);

// ---- Per-program state of other modules ----
// Every module's hooks (program_state.h), in the order they are put aside: the board lists
// them at power on.
void setProgramStateHooks(std::vector<ProgramStateHooks> hooks);

// ---- Program files ----
// A program file is a copy of the PC's executable with a trailer appended
// that names the program and carries this build's key.
std::string programTrailer(const std::string& id);
// The trailer id of a program file known by its own name ("menu.exe" starts
// menu): the installed game's files are hard links to one executable.
inline constexpr const char* kProgramByName = "by-name";
// The program id in the trailer of the file at `path`, when the trailer is
// one of this build's.
std::optional<std::string> programIdOfPath(const std::string& path);
// Writes a program file: `body` (e.g. the executable's bytes) + trailer,
// replacing the file at `path` whole (formats/replace_file.h). Returns
// false when the file cannot be written; `path` is then as it was.
bool writeProgramFile(const std::string& path, const std::string& id, const std::string& body = {});

}  // namespace pc
