/*
 * Declares a small C interface for setting up a synthesizer, loading a soundfont, sending MIDI
 * channel events and rendering float audio. Settings are made first and handed to the synth, which
 * every later call takes as its handle.
 */
#pragma once
// FluidSynth's calls that platform/sound/synth.cpp makes, for the page:
// FluidSynth there is js-synthesizer's build of it (its own wasm module),
// and each call is forwarded to it by web/host/web_library.js.
extern "C" {
// Incomplete types: callers can only hold and pass pointers, never look inside.
typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef void (*fluid_log_function_t)(int level, const char* message, void* data);

// Numbered from 0, the gravest, to 4.
enum fluid_log_level { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG };
enum { FLUID_OK = 0, FLUID_FAILED = -1 };

fluid_log_function_t fluid_set_log_function(int level, fluid_log_function_t fun, void* data);
fluid_settings_t* new_fluid_settings(void);
void delete_fluid_settings(fluid_settings_t* settings);
int fluid_settings_setint(fluid_settings_t* settings, const char* name, int value);
int fluid_settings_setnum(fluid_settings_t* settings, const char* name, double value);
int fluid_settings_setstr(fluid_settings_t* settings, const char* name, const char* value);
fluid_synth_t* new_fluid_synth(fluid_settings_t* settings);
void delete_fluid_synth(fluid_synth_t* synth);
// Success returns the soundfont's id, so test against FLUID_FAILED, not for FLUID_OK.
int fluid_synth_sfload(fluid_synth_t* synth, const char* filename, int reset_presets);
int fluid_synth_all_notes_off(fluid_synth_t* synth, int chan);
// Sample i goes to lout[loff + i * lincr], and likewise on the right. For interleaved stereo pass
// one buffer twice with offsets 0 and 1 and steps of 2: frame 3 lands at 6 and 7.
int fluid_synth_write_float(fluid_synth_t* synth, int len, void* lout, int loff, int lincr, void* rout, int roff,
                            int rincr);
int fluid_synth_system_reset(fluid_synth_t* synth);
int fluid_synth_noteon(fluid_synth_t* synth, int chan, int key, int vel);
int fluid_synth_noteoff(fluid_synth_t* synth, int chan, int key);
int fluid_synth_key_pressure(fluid_synth_t* synth, int chan, int key, int val);
int fluid_synth_cc(fluid_synth_t* synth, int chan, int ctrl, int val);
int fluid_synth_program_change(fluid_synth_t* synth, int chan, int program);
int fluid_synth_channel_pressure(fluid_synth_t* synth, int chan, int val);
// val is 14-bit, with 8192 as the centre.
int fluid_synth_pitch_bend(fluid_synth_t* synth, int chan, int val);
}
