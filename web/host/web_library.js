// The page's side of the web host (web_page.h): the glue in the page
// (web/page/nebula.js) hands its handlers in as Module.page.
mergeInto(LibraryManager.library, {
  pageShowPicture: function (rgba, width, height) {
    Module.page.showPicture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  pageTakeInput: function () {
    Module.page.takeInput();
  },
  pageHidden: function () {
    return Module.page.hidden() ? 1 : 0;
  },
  pageAudio: function (samples, frames) {
    Module.page.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2), frames);
  },
  pageGamepads: function (state, most) {
    return Module.page.gamepads(HEAPF64.subarray(state >> 3, (state >> 3) + most * 9), most);
  },
  pageFinished: function (status) {
    Module.page.finished(status);
  },

  // FluidSynth (web/shim/fluidsynth.h): js-synthesizer's wasm build, a
  // module of its own with its own memory. Handles pass through as they
  // are; names, tunes and samples are copied across; a soundfont is copied
  // from this file system into its own at the first load.
  $fluid: function () {
    const f = Module.page.fluidsynth;
    if (!f) throw new Error('the page has no FluidSynth');
    return f;
  },
  $fluidCall__deps: ['$fluid'],
  $fluidCall: function (name, types, args) {
    return fluid().ccall(name, 'number', types, args);
  },
  fluid_set_log_function__deps: ['$fluidCall'],
  fluid_set_log_function: function (level) {
    if (!Module.page.fluidsynth) return 0;
    fluidCall('fluid_set_log_function', ['number', 'number', 'number'], [level, 0, 0]);
    return 0;
  },
  new_fluid_settings__deps: ['$fluidCall'],
  new_fluid_settings: function () {
    return Module.page.fluidsynth ? fluidCall('new_fluid_settings', [], []) : 0;
  },
  delete_fluid_settings__deps: ['$fluidCall'],
  delete_fluid_settings: function (s) { fluidCall('delete_fluid_settings', ['number'], [s]); },
  fluid_settings_setint__deps: ['$fluidCall'],
  fluid_settings_setint: function (s, name, v) {
    return fluidCall('fluid_settings_setint', ['number', 'string', 'number'], [s, UTF8ToString(name), v]);
  },
  fluid_settings_setnum__deps: ['$fluidCall'],
  fluid_settings_setnum: function (s, name, v) {
    return fluidCall('fluid_settings_setnum', ['number', 'string', 'number'], [s, UTF8ToString(name), v]);
  },
  fluid_settings_setstr__deps: ['$fluidCall'],
  fluid_settings_setstr: function (s, name, v) {
    return fluidCall('fluid_settings_setstr', ['number', 'string', 'string'], [s, UTF8ToString(name), UTF8ToString(v)]);
  },
  new_fluid_synth__deps: ['$fluidCall'],
  new_fluid_synth: function (s) { return fluidCall('new_fluid_synth', ['number'], [s]); },
  delete_fluid_synth__deps: ['$fluidCall'],
  delete_fluid_synth: function (s) { fluidCall('delete_fluid_synth', ['number'], [s]); },
  fluid_synth_sfload__deps: ['$fluidCall', '$fluid'],
  fluid_synth_sfload: function (synth, path, reset) {
    const name = UTF8ToString(path);
    const theirs = fluid().FS;
    let there = true;
    try { theirs.stat(name); } catch (e) { there = false; }
    if (!there) {
      let bytes;
      try { bytes = FS.readFile(name); } catch (e) { return -1; }
      const slash = name.lastIndexOf('/');
      let dir = '';
      for (const part of name.slice(0, slash).split('/').filter(Boolean)) {
        dir += '/' + part;
        try { theirs.mkdir(dir); } catch (e) { /* there already */ }
      }
      theirs.writeFile(name, bytes);
    }
    return fluidCall('fluid_synth_sfload', ['number', 'string', 'number'], [synth, name, reset]);
  },
  fluid_synth_all_notes_off__deps: ['$fluidCall'],
  fluid_synth_all_notes_off: function (s, chan) {
    return fluidCall('fluid_synth_all_notes_off', ['number', 'number'], [s, chan]);
  },
  fluid_synth_write_float__deps: ['$fluid'],
  fluid_synth_write_float: function (synth, len, lout, loff, lincr, rout, roff, rincr) {
    const f = fluid();
    if (!Module.fluidScratch || Module.fluidScratch.frames < len) {
      if (Module.fluidScratch) f._free(Module.fluidScratch.at);
      Module.fluidScratch = { at: f._malloc(len * 8), frames: len };
    }
    const at = Module.fluidScratch.at;
    const result = f._fluid_synth_write_float(synth, len, at, 0, 1, at + len * 4, 0, 1);
    const left = f.HEAPF32.subarray(at >> 2, (at >> 2) + len);
    const right = f.HEAPF32.subarray((at >> 2) + len, (at >> 2) + 2 * len);
    const l = (lout >> 2) + loff;
    const r = (rout >> 2) + roff;
    for (let i = 0; i < len; ++i) {
      HEAPF32[l + i * lincr] = left[i];
      HEAPF32[r + i * rincr] = right[i];
    }
    return result;
  },
  // The sequencer's events (synth.cpp), each at its block's start: called
  // straight, as they come many times a block.
  fluid_synth_system_reset__deps: ['$fluid'],
  fluid_synth_system_reset: function (s) { return fluid()._fluid_synth_system_reset(s); },
  fluid_synth_noteon__deps: ['$fluid'],
  fluid_synth_noteon: function (s, chan, key, vel) { return fluid()._fluid_synth_noteon(s, chan, key, vel); },
  fluid_synth_noteoff__deps: ['$fluid'],
  fluid_synth_noteoff: function (s, chan, key) { return fluid()._fluid_synth_noteoff(s, chan, key); },
  fluid_synth_key_pressure__deps: ['$fluid'],
  fluid_synth_key_pressure: function (s, chan, key, val) { return fluid()._fluid_synth_key_pressure(s, chan, key, val); },
  fluid_synth_cc__deps: ['$fluid'],
  fluid_synth_cc: function (s, chan, ctrl, val) { return fluid()._fluid_synth_cc(s, chan, ctrl, val); },
  fluid_synth_program_change__deps: ['$fluid'],
  fluid_synth_program_change: function (s, chan, program) { return fluid()._fluid_synth_program_change(s, chan, program); },
  fluid_synth_channel_pressure__deps: ['$fluid'],
  fluid_synth_channel_pressure: function (s, chan, val) { return fluid()._fluid_synth_channel_pressure(s, chan, val); },
  fluid_synth_pitch_bend__deps: ['$fluid'],
  fluid_synth_pitch_bend: function (s, chan, val) { return fluid()._fluid_synth_pitch_bend(s, chan, val); },
});
