#pragma once
// SIGINT, SIGTERM and SIGHUP act like the window's close button: the first
// is an untrapped Ctrl+Break for the running program at the next refresh, a
// second ends the PC at once.
namespace pc {

void installSignalHandlers();
void removeSignalHandlers();
// At each refresh: turns a caught signal into a break request.
void serviceSignals();

// A close request (window close button or signal). The first becomes a
// break at the next refresh; a second while the PC still runs ends it.
void requestClose();
void resetCloseRequests();
// Close requests since power on, and whether a signal came in (the window
// host does not keep the farewell on screen for a PC ended from outside).
int closeRequestCount();
bool signalCaught();

}  // namespace pc
