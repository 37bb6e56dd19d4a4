#pragma once
// Input device: the keyboard controller (port 60h), BIOS key buffer, shift
// and lock state, key traps, and the platform's own break and pause keys.
#include <cstdint>
#include <memory>
#include <string>

namespace pc {

// ---- What the programs call ----
std::uint8_t readScanCode();  // last byte at port 60h
std::string readKey();        // "" | one character | "\0" + scan code

using KeyTrapHandler = void (*)();
void defineUserKey(int number, int flagByte, int scanCode);  // number 15-25
void setKeyTrap(int number, KeyTrapHandler handler);          // number 1-25
void enableKeyTrap(int number);

// The check point's keyboard part: runs pending trap handlers, then acts on a
// break request ("*Break*", the program ends) or a pause hold.
void serveKeyTraps();

// ---- What a host calls ----
// One key event in PC terms: the make code (1-127), whether the key sends an
// E0h prefix (E1h for Pause), and press or release. `character` is the
// character that the desktop's layout gives for the press (0: derive it from
// the make code with the US layout; ignored for releases and for keys without
// a character). Repeats are further presses.
void keyEvent(std::uint8_t makeCode, bool extended, bool pressed, char character = 0);
void pauseKeyEvent();  // the Pause key: E1 1D 45 E1 9D C5
// The character the US layout gives a key with the shift and Caps Lock
// state of now (0 for none): what keyEvent derives when given none.
char usLayoutCharacter(std::uint8_t makeCode, bool extended);
// Releases every key held down (focus loss): break codes reach port 60h.
void releaseAllKeys();
// An untrapped Ctrl+Break for the running program (window close, signals).
void requestBreak();
// Keyboard state byte as the trap matching sees it (without the E0 bit).
int keyboardStateByte();
bool keyHeld(std::uint8_t makeCode, bool extended);
// Port 60h as the port bus reads it (no check point, no charge).
std::uint8_t keyboardDataByte();
// A break request or pause hold is waiting for the next check point.
bool breakRequested();
bool pauseHeld();

// ---- Lifecycle ----
void resetKeyboard();         // power on: buffer empty, locks off, port 0
void removeAllKeyTraps();     // a program's end: definitions and traps gone
// A child program starts without its parent's traps; they come back when it
// has ended.
std::shared_ptr<void> putAsideKeyTraps();
void bringBackKeyTraps(std::shared_ptr<void> saved);
// What a break does after "*Break*": ends the running program, never
// returning (the board installs DOS's endProgram).
using BreakEnd = void (*)();
void setBreakEnd(BreakEnd end);

}  // namespace pc
