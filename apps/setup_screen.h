#pragma once
// The set-up program in the game's window: a program of the PC's own kind
// on its 40 x 25 text screen, steered by keys and the mouse, in the look of
// the set-up screens of its day. It shows and changes what `setup NAME
// VALUE` does and saves the same way.
#include <string>

namespace apps {

// Where the screen's program works; set before the PC starts it.
void setSetupScreenPlace(const std::string& dir, const std::string& shipped, const std::string& settingsFile);
// The program's entry (registered as "setup" for that run only).
void setupScreenMain();

}  // namespace apps
