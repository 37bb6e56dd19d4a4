// The page's glue: loads the game directory into the PC's file system,
// hands the PC its settings (the address's parameters, named as the
// settings rows), and carries picture, keys, pointer and sound between the
// PC (nebula-pc.js, web/host/) and the browser.
'use strict';
(() => {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const startCover = document.getElementById('start');
  const messages = document.getElementById('messages');
  // A recording to replay, or a run to record, chosen before a reload.
  const chosenReplay = sessionStorage.getItem('nebula-replay');
  const recordThisRun = sessionStorage.getItem('nebula-record') === '1';
  sessionStorage.removeItem('nebula-replay');
  sessionStorage.removeItem('nebula-record');
  const scripted = params.has('script') || params.has('replay') || chosenReplay !== null;

  let finish;
  const run = {
    done: new Promise((resolve) => { finish = resolve; }),
    firstPicture: null,  // performance.now() at the first picture
    audioState: () => (audio && audio.context ? audio.context.state : 'none'),
    refreshes: () => (run.module ? run.module._web_refresh_count() : 0),
    messages: [],
    module: null,
  };
  window.nebulaRun = run;

  const say = (text) => {
    run.messages.push(text);
    messages.textContent += text + '\n';
  };

  // KeyboardEvent.code to the USB usage numbers that the PC's key table
  // (platform/host/sdl_keymap.cpp) is written in.
  const usage = {
    Escape: 41, Digit1: 30, Digit2: 31, Digit3: 32, Digit4: 33, Digit5: 34, Digit6: 35, Digit7: 36,
    Digit8: 37, Digit9: 38, Digit0: 39, Minus: 45, Equal: 46, Backspace: 42, Tab: 43,
    BracketLeft: 47, BracketRight: 48, Enter: 40, ControlLeft: 224, Semicolon: 51, Quote: 52,
    Backquote: 53, ShiftLeft: 225, Backslash: 49, Comma: 54, Period: 55, Slash: 56, ShiftRight: 229,
    NumpadMultiply: 85, AltLeft: 226, Space: 44, CapsLock: 57, NumLock: 83, ScrollLock: 71,
    Numpad7: 95, Numpad8: 96, Numpad9: 97, NumpadSubtract: 86, Numpad4: 92, Numpad5: 93, Numpad6: 94,
    NumpadAdd: 87, Numpad1: 89, Numpad2: 90, Numpad3: 91, Numpad0: 98, NumpadDecimal: 99,
    IntlBackslash: 100, NumpadEnter: 88, ControlRight: 228, NumpadDivide: 84, PrintScreen: 70,
    AltRight: 230, Home: 74, ArrowUp: 82, PageUp: 75, ArrowLeft: 80, ArrowRight: 79, End: 77,
    ArrowDown: 81, PageDown: 78, Insert: 73, Delete: 76, MetaLeft: 227, MetaRight: 231,
    ContextMenu: 101, Pause: 72,
  };
  for (let i = 0; i < 26; ++i) usage['Key' + String.fromCharCode(65 + i)] = 4 + i;
  for (let i = 1; i <= 10; ++i) usage['F' + i] = 57 + i;
  usage.F11 = 68;
  usage.F12 = 69;

  // Input waits here until the PC's next refresh takes it.
  const queue = [];
  const takeInput = () => {
    const m = run.module;
    for (const event of queue.splice(0)) {
      if (event.kind === 'key') m._web_key(event.scancode, event.pressed, event.keycode, event.shift, event.caps);
      else if (event.kind === 'pointer') m._web_pointer(event.x, event.y);
      else if (event.kind === 'button') m._web_button(event.button, event.down);
      else if (event.kind === 'release') m._web_release_all();
    }
  };

  // ---- the picture ------------------------------------------------------
  let image = null;
  let drawPending = false;
  let pictureShown;
  const firstPictureShown = new Promise((resolve) => { pictureShown = resolve; });
  const showPicture = (rgba, width, height) => {
    if (canvas.width !== width || canvas.height !== height || !image) {
      canvas.width = width;
      canvas.height = height;
      image = context.createImageData(width, height);
      fit();
    }
    image.data.set(rgba);
    // Drawn once a frame of the browser's (the PC refreshes 70 times a
    // second, a display mostly 60): the latest picture wins.
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(() => {
        drawPending = false;
        context.putImageData(image, 0, 0);
      });
    }
    if (run.firstPicture === null) {
      context.putImageData(image, 0, 0);
      run.firstPicture = performance.now();
      setTimeout(pictureShown, 0);
    }
  };
  // 4:3 as the monitor showed it, the largest whole multiple of 320x240
  // that fits, else the largest size that fits.
  const fit = () => {
    const stage = canvas.parentElement;
    const w = stage.clientWidth || innerWidth;
    const h = stage.clientHeight || innerHeight;
    const whole = Math.floor(Math.min(w / 320, h / 240));
    const scale = whole >= 1 ? whole : Math.min(w / 320, h / 240);
    canvas.style.width = Math.floor(320 * scale) + 'px';
    canvas.style.height = Math.floor(240 * scale) + 'px';
  };
  addEventListener('resize', fit);
  fit();

  const screenshot = () => {
    canvas.toBlob((blob) => download(blob, 'screenshot-' + stamp() + '.png'));
  };
  const stamp = () => new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
  const download = (blob, name) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  };
  const toggleFullscreen = async () => {
    if (document.fullscreenElement) return document.exitFullscreen();
    await document.documentElement.requestFullscreen();
    // In full screen the browser may give Esc to the page (Chromium does).
    if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
  };

  // ---- sound -------------------------------------------------------------
  let audio = null;  // {context, node} once a click or key started it
  const startAudio = async () => {
    if (audio || run.options.audio === false) return;
    audio = {};
    try {
      const ctx = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
      await ctx.audioWorklet.addModule('audio-worklet.js');
      const node = new AudioWorkletNode(ctx, 'nebula-audio', { numberOfInputs: 0, outputChannelCount: [2] });
      node.connect(ctx.destination);
      if (ctx.state !== 'running') await ctx.resume();
      audio = { context: ctx, node };
    } catch (error) {
      say('no sound: ' + error.message);
    }
  };
  const playAudio = (samples) => {
    if (!audio || !audio.node) return;
    const copy = new Int16Array(samples);
    audio.node.port.postMessage(copy, [copy.buffer]);
  };

  // ---- game controllers ------------------------------------------------
  // The standard mapping's left stick, south button, Back, Start and d-pad,
  // nine numbers a pad, read at the PC's refresh (web/host/web_gamepad.cpp).
  const gamepads = (state, most) => {
    if (scripted || !navigator.getGamepads) return 0;
    let n = 0;
    for (const pad of navigator.getGamepads()) {
      if (!pad || pad.mapping !== 'standard' || n === most) continue;
      const b = (i) => (pad.buttons[i] && pad.buttons[i].pressed ? 1 : 0);
      state.set([pad.axes[0] || 0, pad.axes[1] || 0, b(0), b(8), b(9), b(12), b(13), b(14), b(15)], n * 9);
      ++n;
    }
    return n;
  };
  addEventListener('gamepadconnected', () => started());

  // ---- keys and pointer -------------------------------------------------
  const started = () => {
    startCover.hidden = true;
    startAudio();
  };
  // The window's own keys, never passed to the PC: F12 the picture as a
  // PNG, Alt+Enter full screen (F11 stays the PC's, as in the window).
  const hostKey = (event) => {
    if (event.code === 'F12') {
      if (event.shiftKey) say('the page makes no videos (Shift+F12 in the window does)');
      else screenshot();
      return true;
    }
    if ((event.code === 'Enter' || event.code === 'NumpadEnter') && event.altKey) { toggleFullscreen(); return true; }
    return false;
  };
  const hostKeysDown = new Set();
  const key = (event, pressed) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    if (document.querySelector('dialog[open]')) return;
    const scancode = usage[event.code];
    if (scancode === undefined) return;
    event.preventDefault();
    if (pressed) started();
    if (pressed && hostKeysDown.has(event.code)) return;
    if (pressed && hostKey(event)) { hostKeysDown.add(event.code); return; }
    if (!pressed && hostKeysDown.delete(event.code)) return;
    if (event.repeat) return;  // the PC's keyboard repeats in virtual time
    if (scripted) return;
    const ch = event.key.length === 1 ? event.key.toLowerCase().charCodeAt(0) : 0;
    queue.push({
      kind: 'key', scancode, pressed: pressed ? 1 : 0, keycode: ch < 127 ? ch : 0,
      shift: event.shiftKey ? 1 : 0, caps: event.getModifierState('CapsLock') ? 1 : 0,
    });
  };
  addEventListener('keydown', (e) => key(e, true));
  addEventListener('keyup', (e) => key(e, false));
  addEventListener('blur', () => queue.push({ kind: 'release' }));

  const pointerAt = (event) => {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - r.left) * 320 / Math.max(r.width, 1));
    const y = Math.floor((event.clientY - r.top) * 200 / Math.max(r.height, 1));
    return { kind: 'pointer', x: Math.min(Math.max(x, 0), 319), y: Math.min(Math.max(y, 0), 199) };
  };
  canvas.addEventListener('pointermove', (e) => { if (!scripted) queue.push(pointerAt(e)); });
  const button = (e, down) => {
    e.preventDefault();
    if (down) { started(); canvas.focus(); }
    if (scripted || e.button > 2) return;
    if (down && e.pointerType !== 'mouse') canvas.setPointerCapture(e.pointerId);
    queue.push(pointerAt(e));
    queue.push({ kind: 'button', button: e.button === 2 ? 1 : 0, down: down ? 1 : 0 });
  };
  canvas.addEventListener('pointerdown', (e) => button(e, true));
  canvas.addEventListener('pointerup', (e) => button(e, false));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  startCover.addEventListener('pointerdown', (e) => { e.preventDefault(); started(); canvas.focus(); });

  // Recording: the next start records; while it runs, the button gives
  // what is written so far (each line is written whole), at the end all.
  const recordButton = document.getElementById('record');
  const recordingSoFar = () => {
    const FS = run.module && run.module.FS;
    if (!FS) return null;
    for (const name of FS.readdir('/output')) {
      if (name.startsWith('recording.txt')) return FS.readFile('/output/' + name);
    }
    return null;
  };
  recordButton.addEventListener('click', () => {
    if (recordButton.getAttribute('aria-pressed') === 'true') {
      const bytes = recordingSoFar();
      if (bytes) download(new Blob([bytes], { type: 'text/plain' }), 'recording-' + stamp() + '.txt');
      return;
    }
    sessionStorage.setItem('nebula-record', '1');
    location.reload();
  });
  const replayFile = async (file) => {
    if (!file) return;
    sessionStorage.setItem('nebula-replay', await file.text());
    location.reload();
  };
  document.getElementById('replay').addEventListener('change', (e) => replayFile(e.target.files[0]));
  addEventListener('dragover', (e) => e.preventDefault());
  addEventListener('drop', (e) => {
    e.preventDefault();
    replayFile(e.dataTransfer.files[0]);
  });

  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('screenshot').addEventListener('click', screenshot);

  // ---- the run -----------------------------------------------------------
  run.options = { audio: true };
  const outputs = { trace: '/output/trace.jsonl', wav: '/output/music.wav', record: '/output/recording.txt' };
  const inputs = ['script', 'replay'];

  const fetchBytes = async (url) => {
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ': ' + response.status + ' ' + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  };

  // The General MIDI synthesizer: FluidSynth's wasm from js-synthesizer
  // (a module of its own, its global Module) and the soundfont served
  // beside the page, where Debian keeps it on the desktop.
  const soundfontPath = '/usr/share/sounds/sf2/TimGM6mb.sf2';
  const loadFluidSynth = async () => {
    const soundfont = await fetch('TimGM6mb.sf2').then((r) => (r.ok ? r.arrayBuffer() : null), () => null);
    if (!soundfont) return null;
    const fluid = await new Promise((resolve, reject) => {
      window.Module = { onRuntimeInitialized: () => resolve(window.Module) };
      const script = document.createElement('script');
      script.src = 'libfluidsynth.js';
      script.onerror = () => reject(new Error('cannot load libfluidsynth.js'));
      document.head.appendChild(script);
    });
    return { fluid, soundfont: new Uint8Array(soundfont) };
  };

  const start = async () => {
    // The game directory's files come while the PC compiles.
    const filesPromise = fetch('game/files.json').then((r) => r.json())
      .then((names) => Promise.all(names.map(async (name) => [name, await fetchBytes('game/' + name)])));
    // A player's page loads the synthesizer after the first picture; a
    // scripted run needs it before the PC starts.
    const waitForSynth = scripted || recordThisRun;
    const synthPromise = (waitForSynth ? Promise.resolve() : firstPictureShown).then(loadFluidSynth)
      .catch((error) => { say('no General MIDI: ' + error.message); return null; });
    const page = { showPicture, takeInput, hidden: () => document.hidden, audio: playAudio, finished: ended, gamepads, fluidsynth: null };
    const module = await createNebula({
      page,
      print: (text) => console.log(text),
      printErr: (text) => { console.warn(text); say(text); },
    });
    run.module = module;
    const FS = module.FS;
    FS.mkdir('/game');
    FS.mkdir('/input');
    FS.mkdir('/output');
    for (const [name, bytes] of await filesPromise) FS.writeFile('/game/' + name, bytes);
    // The player's options.dat, kept by the browser, over the shipped one.
    const shipped = FS.readFile('/game/options.dat');
    if (!scripted && !params.has('options')) {
      const kept = await window.nebulaOptions.load();
      if (kept) FS.writeFile('/game/options.dat', kept);
    }
    window.nebulaOptions.panel(module, shipped, say);
    const words = [];
    for (const [name, value] of params) {
      if (name === 'options') {
        // The page's own: the game directory's options.dat from this file.
        FS.writeFile('/game/options.dat', await fetchBytes(value));
      } else if (inputs.includes(name)) {
        const file = '/input/' + (value.split('/').pop() || 'input.txt');
        FS.writeFile(file, await fetchBytes(value));
        words.push(name + '=' + file);
      } else if (outputs[name]) {
        if (value !== '0') words.push(name + '=' + outputs[name]);
      } else {
        words.push(name + '=' + value);
      }
    }
    const useSynth = (synth) => {
      if (!synth) return;
      page.fluidsynth = synth.fluid;
      FS.mkdirTree('/usr/share/sounds/sf2');
      FS.writeFile(soundfontPath, synth.soundfont);
    };
    // A scripted or recorded run waits for it, to be the desktop's run (a
    // recording names its soundfont); a player's starts at once and has it long before the drivers load (the intro
    // takes 11 s).
    if (waitForSynth) useSynth(await synthPromise);
    else synthPromise.then(useSynth);
    if (chosenReplay !== null) {
      FS.writeFile('/input/recording.txt', chosenReplay);
      words.push('replay=/input/recording.txt');
      say('replaying the chosen recording');
    }
    if (recordThisRun) {
      words.push('record=' + outputs.record);
      recordButton.textContent = 'download the recording';
      recordButton.setAttribute('aria-pressed', 'true');
    }
    FS.chdir('/game');
    run.words = words;
    run.started = performance.now();
    module.callMain(words);
  };

  const ended = (status) => {
    const FS = run.module.FS;
    const read = (path, encoding) => {
      try { return FS.readFile(path, encoding ? { encoding } : {}); } catch (e) { return null; }
    };
    run.ended = performance.now();
    const result = { status, trace: read(outputs.trace, 'utf8'), wav: read(outputs.wav), recording: read(outputs.record, 'utf8') };
    if (chosenReplay !== null) {
      say(status === 0 ? 'the replay ended as recorded (status 0)'
                       : 'the replay did not go as recorded (status ' + status + ')');
    } else if (!scripted) {
      say('the PC is off (status ' + status + '); reload the page to start again');
    }
    run.status = status;
    finish(result);
  };

  if (scripted) startCover.hidden = true;
  start().catch((error) => {
    say('cannot start: ' + error.message);
    finish({ status: -1, error: error.message, trace: null, wav: null });
  });
})();
