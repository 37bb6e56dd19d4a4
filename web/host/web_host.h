#pragma once
// The page's host: the PC's picture on the page's canvas, the page's keys
// and pointer, its audio worklet, pacing by the browser's clock. The PC
// runs on the page's thread; a refresh gives the browser its turn
// (emscripten's asyncify) while it waits for real time.
#include <string>

#include "platform/settings.h"

namespace web {

// Powers on with the page's settings, runs the first program and powers
// off; returns the PC's exit status. The settings are the desktop's, with
// the host's audio and picture in place of the window's.
int runInPage(const pc::Settings& settings, const std::string& firstProgramId);

}  // namespace web
