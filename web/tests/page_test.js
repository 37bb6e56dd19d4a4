// The page in a real Chromium against the desktop build: scripted runs give
// the desktop's trace byte for byte (both drivers, a game over and its
// restart, a run over midnight), the FM driver's WAV the desktop's samples,
// and the page plays when a player uses it.
// Usage: node web/tests/page_test.js SITE_DIR GAME_DIR WORK_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { serve } = require('../serve');
const { launch } = require('./browser');

const [site, gameDir, work] = process.argv.slice(2);
const results = [];
const check = (name, ok, detail = '') => {
  results.push({ name, ok });
  console.log(`${ok ? 'PASS' : 'FAIL'}: ${name}${detail ? ' (' + detail + ')' : ''}`);
};

// The fingerprints' play: the intro, a game, a game over (Q) and the
// restart (Space), the captures the desktop makes.
const playScript = `0 mouse 100 10
3 button left down
5 capture logo.png
16 mouse 40 150
20 mouse 200 60
26 capture play.png
30 tap F4
34 tap F3
38 tap Q
41 tap Space
50 end
`;
const options = (driver) =>
  `stars\r\non\r\nmusic\r\non\r\nship\r\nalus3.dat\r\ndifficulty\r\nnormaali\r\ndriver\r\n${driver}\r\nspare\r\nx\r\n`;
const soundfont = '/usr/share/sounds/sf2/TimGM6mb.sf2';

function desktopRun(name, driver, startTime) {
  const dir = path.join(work, 'desktop-' + name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.cpSync(gameDir, dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'options.dat'), options(driver));
  fs.writeFileSync(path.join(dir, 'play.txt'), playScript);
  // The page's soundfont, so that the two General MIDI WAVs play the same samples.
  execFileSync('./starter', ['--headless', '--turbo', '--start-time', startTime, '--soundfont', soundfont,
                             '--script', 'play.txt', '--trace', 'trace.jsonl', '--wav', 'music.wav'],
               { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'], timeout: 300000 });
  return { trace: fs.readFileSync(path.join(dir, 'trace.jsonl')), wav: fs.readFileSync(path.join(dir, 'music.wav')) };
}

async function pageRun(browser, base, name, driver, startTime) {
  fs.writeFileSync(path.join(site, `test-${name}.txt`), playScript);
  fs.writeFileSync(path.join(site, `test-${name}.dat`), options(driver));
  const page = await browser.newPage();
  try {
    const query = new URLSearchParams({ script: `test-${name}.txt`, options: `test-${name}.dat`, turbo: '1',
                                        'start-time': startTime, trace: '1', wav: '1' });
    await page.goto(`${base}/?${query}`);
    const r = await page.evaluate(async () => {
      const done = await window.nebulaRun.done;
      return { status: done.status, trace: done.trace, wav: done.wav ? btoaBytes(done.wav) : null };
      function btoaBytes(bytes) {
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);
      }
    });
    return { status: r.status, trace: Buffer.from(r.trace || ''), wav: r.wav ? Buffer.from(r.wav, 'base64') : null };
  } finally {
    await page.close();
    fs.rmSync(path.join(site, `test-${name}.txt`), { force: true });
    fs.rmSync(path.join(site, `test-${name}.dat`), { force: true });
  }
}

// The samples of a 16-bit WAV's data chunk.
function samples(wav) {
  let at = 12;
  while (at + 8 <= wav.length) {
    const id = wav.toString('ascii', at, at + 4);
    const size = wav.readUInt32LE(at + 4);
    if (id === 'data') return new Int16Array(wav.buffer.slice(wav.byteOffset + at + 8, wav.byteOffset + at + 8 + size));
    at += 8 + size;
  }
  return new Int16Array(0);
}
// The difference's level below the signal's, in dB (Infinity when equal).
function differenceBelowSignal(a, b) {
  const n = Math.min(a.length, b.length);
  let signal = 0;
  let noise = 0;
  for (let i = 0; i < n; ++i) {
    signal += a[i] * a[i];
    noise += (a[i] - b[i]) ** 2;
  }
  noise += Math.abs(a.length - b.length) * 32768 * 32768;
  return noise === 0 ? Infinity : 10 * Math.log10(signal / noise);
}

async function interactive(browser, base) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 800 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const started = Date.now();
  await page.goto(base + '/');
  await page.waitForFunction(() => window.nebulaRun.firstPicture !== null, { timeout: 10000 });
  check('the page shows a picture', true, `first picture after ${Date.now() - started} ms`);
  const cover = await page.$eval('#start', (e) => ({ shown: !e.hidden, text: e.textContent }));
  check('"click to play" until the first click', cover.shown && cover.text === 'click to play');
  const picture = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let hash = 0;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) {
      hash = (hash * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) | 0;
      if (d[i] + d[i + 1] + d[i + 2] > 0) ++lit;
    }
    return { hash, lit };
  });
  await page.click('#start');
  await page.waitForFunction(() => window.nebulaRun.audioState() === 'running', { timeout: 5000 })
    .then(() => check('the click starts the sound', true), () => check('the click starts the sound', false));
  await new Promise((r) => setTimeout(r, 1500));
  const intro = await picture();
  await page.screenshot({ path: path.join(work, 'page-intro.png') });
  check('the intro is drawn', intro.lit > 100, `${intro.lit} pixels lit`);
  // Esc skips the intro's wait: the picture moves on at once.
  const before = await page.evaluate(() => window.nebulaRun.refreshes());
  await page.keyboard.press('Escape');
  await new Promise((r) => setTimeout(r, 1000));
  const afterEsc = await picture();
  check('Esc reaches the game', afterEsc.hash !== intro.hash);
  check('the PC runs at its pace', (await page.evaluate(() => window.nebulaRun.refreshes())) - before >= 50);
  // A click on the canvas moves the game on.
  await new Promise((r) => setTimeout(r, 8000));
  const box = await page.$eval('#screen', (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  await page.mouse.move(box.x + box.w * 0.3, box.y + box.h * 0.1);
  await page.mouse.down();
  await new Promise((r) => setTimeout(r, 100));
  await page.mouse.up();
  await new Promise((r) => setTimeout(r, 9000));
  await page.screenshot({ path: path.join(work, 'page-play.png') });
  const play = await picture();
  check('a click moves the game on', play.hash !== afterEsc.hash);
  // A hidden page holds the PC and resumes it without a race to catch up.
  const refreshes = () => page.evaluate(() => window.nebulaRun.refreshes());
  await page.evaluate(() => Object.defineProperty(document, 'hidden', { configurable: true, get: () => true }));
  await new Promise((r) => setTimeout(r, 300));
  const held = await refreshes();
  await new Promise((r) => setTimeout(r, 2000));
  const stillHeld = await refreshes();
  await page.evaluate(() => { delete document.hidden; });
  await new Promise((r) => setTimeout(r, 1000));
  const resumed = await refreshes();
  check('a hidden page holds the PC', stillHeld - held <= 1, `${stillHeld - held} refreshes in 2 s hidden`);
  check('and resumes it without a jump', resumed - stillHeld > 20 && resumed - stillHeld < 110,
        `${resumed - stillHeld} refreshes in the second after`);
  check('no error in the page', errors.length === 0, errors.join('; '));
  await page.close();
}

// The set-up panel: a choice saved there is the game's options.dat after a
// reload; the reset brings the shipped file back.
async function setupPanel(browser, base) {
  const page = await browser.newPage();
  await page.goto(base + '/');
  await page.waitForFunction(() => window.nebulaRun.firstPicture !== null, { timeout: 10000 });
  const optionsInPc = () => page.evaluate(() => new TextDecoder().decode(window.nebulaRun.module.FS.readFile('/game/options.dat')));
  const shipped = await optionsInPc();
  await page.click('#setup-open');
  await page.waitForSelector('#setup[open] select[name=difficulty]');
  await page.select('select[name=difficulty]', 'hullu');
  await page.select('select[name=driver]', '2');
  await page.click('#setup button[value=save]');
  await page.waitForFunction(() => window.nebulaRun.messages.some((m) => m.startsWith('options saved')));
  await page.reload();
  await page.waitForFunction(() => window.nebulaRun.firstPicture !== null, { timeout: 10000 });
  const chosen = await optionsInPc();
  // Lines 8 and 10 are the difficulty and the driver; every other line stays.
  const lines = (text) => text.split('\r\n');
  const [before, after] = [lines(shipped), lines(chosen)];
  check('options chosen in the panel survive a reload', after[7] === 'hullu' && after[9] === '2', `${after[7]}, ${after[9]}`);
  check('the panel changes only the values', after.length === before.length &&
        after.every((line, i) => i === 7 || i === 9 || line === before[i]));
  await page.click('#setup-open');
  await page.waitForSelector('#setup[open] button[value=reset]');
  await page.click('#setup button[value=reset]');
  await page.waitForFunction(() => window.nebulaRun.messages.some((m) => m.startsWith('the shipped options are back')));
  await page.reload();
  await page.waitForFunction(() => window.nebulaRun.firstPicture !== null, { timeout: 10000 });
  check('the reset brings the shipped options back', (await optionsInPc()) === shipped);
  await page.close();
}

// Recording in the page, its replay in the page, and a broken recording
// refused with the PC's message.
async function recordings(browser, base) {
  const page = await browser.newPage();
  await page.goto(base + '/');
  await page.waitForFunction(() => window.nebulaRun.firstPicture !== null, { timeout: 10000 });
  // A click by the element, not by where it was drawn: the bar may move as the page starts.
  await Promise.all([page.waitForNavigation({ timeout: 60000 }), page.$eval('#record', (b) => b.click())]);
  await page.waitForFunction(() => window.nebulaRun.refreshes() > 70 * 4, { timeout: 20000, polling: 200 });
  await page.click('#start');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.nebulaRun.refreshes() > 70 * 7, { timeout: 20000, polling: 200 });
  const recording = await page.evaluate(() => {
    const FS = window.nebulaRun.module.FS;
    const name = FS.readdir('/output').find((n) => n.startsWith('recording.txt'));
    return name ? new TextDecoder().decode(FS.readFile('/output/' + name)) : '';
  });
  fs.writeFileSync(path.join(work, 'page-recording.txt'), recording);
  check('a run records in the page', /^# /m.test(recording) && /Escape|Esc/.test(recording), `${recording.length} bytes`);
  const upload = async (text, name) => {
    const file = path.join(work, name);
    fs.writeFileSync(file, text);
    const input = await page.$('#replay');
    await Promise.all([page.waitForNavigation(), input.uploadFile(file)]);
    return page.evaluate(async () => {
      const done = await window.nebulaRun.done;
      return { status: done.status, messages: window.nebulaRun.messages };
    });
  };
  const replay = await upload(recording, 'recording.txt');
  check('the page replays its recording', replay.status === 0, replay.messages.join(' | '));
  const broken = await upload('this is no recording\n', 'broken.txt');
  check('a broken recording is refused with a message', broken.status === 2 && broken.messages.some((m) => /^nebula-run: /.test(m) && !/has no setting/.test(m)),
        broken.messages.join(' | '));
  await page.close();
}

// A game controller (a stand-in for the Gamepad API's pad, stick to the
// right, Start held) moves the pointer and presses Esc, as the recording
// of the run shows.
async function gamepad(browser, base) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    const pad = { mapping: 'standard', axes: [1, 0, 0, 0], buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: i === 9 })) };
    navigator.getGamepads = () => [pad];
  });
  await page.goto(base + '/');
  await page.waitForFunction(() => window.nebulaRun.firstPicture !== null, { timeout: 10000 });
  // A click by the element, not by where it was drawn: the bar may move as the page starts.
  await Promise.all([page.waitForNavigation({ timeout: 60000 }), page.$eval('#record', (b) => b.click())]);
  await page.waitForFunction(() => window.nebulaRun.refreshes() > 70 * 3, { timeout: 20000, polling: 200 });
  const recording = await page.evaluate(() => {
    const FS = window.nebulaRun.module.FS;
    const name = FS.readdir('/output').find((n) => n.startsWith('recording.txt'));
    return name ? new TextDecoder().decode(FS.readFile('/output/' + name)) : '';
  });
  const moves = recording.split('\n').filter((l) => / mouse \d+ \d+$/.test(l));
  const xs = moves.map((l) => Number(l.split(' ')[2]));
  check('a gamepad\'s stick moves the pointer', xs.length > 10 && xs[xs.length - 1] > xs[0], `${xs.length} moves, x ${xs[0]} to ${xs[xs.length - 1]}`);
  check('a gamepad\'s Start is Esc', /^[0-9.]+ press Esc$/m.test(recording));
  await page.close();
}

async function main() {
  fs.mkdirSync(work, { recursive: true });
  const server = await serve(site, 0);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch();
  try {
    const cases = [
      { name: 'fm', driver: 2, start: '12:00' },
      { name: 'general-midi', driver: 1, start: '12:00' },
      { name: 'midnight', driver: 2, start: '23:59:40' },
    ];
    for (const c of cases) {
      const desktop = desktopRun(c.name, c.driver, c.start);
      const page = await pageRun(browser, base, c.name, c.driver, c.start);
      fs.writeFileSync(path.join(work, `page-${c.name}.jsonl`), page.trace);
      check(`${c.name}: the page's run ends as the desktop's`, page.status === 0, `status ${page.status}`);
      check(`${c.name}: the trace is the desktop's byte for byte`, page.trace.equals(desktop.trace),
            `${page.trace.length} and ${desktop.trace.length} bytes`);
      if (c.name === 'fm') {
        check('fm: the trace has the game over and the restart', /^\{"restart": 1\}$/m.test(page.trace.toString()));
        const db = differenceBelowSignal(samples(desktop.wav), samples(page.wav));
        check('fm: the menu tune is the desktop\'s (difference at least 90 dB below)', db >= 90,
              db === Infinity ? 'equal' : `${db.toFixed(1)} dB`);
      }
      if (c.name === 'general-midi') {
        const s = samples(page.wav);
        let peak = 0;
        for (const v of s) peak = Math.max(peak, Math.abs(v));
        const db = differenceBelowSignal(samples(desktop.wav), s);
        check('general-midi: the tune is audible', peak > 1000,
              `peak ${peak}; difference from the desktop's ${db === Infinity ? 'none' : db.toFixed(1) + ' dB below'}`);
      }
    }
    await interactive(browser, base);
    await setupPanel(browser, base);
    await recordings(browser, base);
    await gamepad(browser, base);
  } finally {
    await browser.close();
    server.close();
  }
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

main().catch((error) => {
  console.error(`page_test: ${error.stack || error.message}`);
  process.exit(1);
});
