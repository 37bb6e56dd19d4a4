#pragma once
// What the host asks of the page's glue (web_library.js).
#include <cstdint>

extern "C" {
void pageShowPicture(const std::uint8_t* rgba, int width, int height);
void pageTakeInput();  // calls web_key, web_pointer, ... for what the page queued
int pageHidden();
void pageAudio(const std::int16_t* interleavedStereo, int frames);
void pageFinished(int status);
// The connected pads, at most `most`: nine numbers each (web_gamepad.cpp).
int pageGamepads(double* state, int most);
}
