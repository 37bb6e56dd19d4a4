#pragma once
// No ALSA in the page (see ../SDL.h): its error handler is never called.
using snd_lib_error_handler_t = void (*)(const char*, int, const char*, int, const char*, ...);
inline int snd_lib_error_set_handler(snd_lib_error_handler_t) { return 0; }
