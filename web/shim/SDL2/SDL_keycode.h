#pragma once
// See SDL_scancode.h beside this one.
#include <SDL_keycode.h>
