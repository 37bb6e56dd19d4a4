#pragma once
// No GLib in the page: FluidSynth's build there loads soundfonts itself and
// says nothing through GLib, so the handler synth.cpp swaps is only kept.
typedef char gchar;
typedef void* gpointer;
typedef int GLogLevelFlags;
typedef void (*GLogFunc)(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data);
inline GLogFunc g_log_set_default_handler(GLogFunc handler, gpointer) {
  static GLogFunc held = nullptr;
  GLogFunc before = held;
  held = handler;
  return before;
}
