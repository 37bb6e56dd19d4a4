#pragma once
// The host's own messages on the terminal (standard error), never seen by
// the programs: one line each, after the program's own name, as every
// message of this executable starts ("starter: ...").
#include <string>

namespace pc {

// The name the messages start with: the program file's name. "pc" until set.
void setProgramName(const std::string& name);
const std::string& programName();

// "NAME: text" on standard error.
void hostNote(const std::string& text);

// The same, but a key already noted in this process says nothing again
// (a driver loaded at every game start says its trouble once).
void hostNoteOnce(const std::string& key, const std::string& text);
bool hostNoted(const std::string& key);

// TEXT with every control character, and every byte that is no UTF-8
// character, as \xHH ("\x1b"); hostNote shows its text so.
std::string escapeControls(const std::string& text);

}  // namespace pc
