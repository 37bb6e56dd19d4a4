#pragma once
// The scancodes of emscripten's own SDL headers (no library): the page reads
// KeyboardEvent.code as the USB usage numbers these are.
#include <SDL_scancode.h>
