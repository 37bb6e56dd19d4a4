// The page's figures in the system's headless Chromium (no GPU), served on
// loopback: page weight (each file raw and gzip -9), load to first picture
// (median of 7 fresh loads), CPU of Chromium's whole process tree (/proc)
// over 30 s of play at real pace in a 1280x960 view (and the page's own
// thread's share by V8's profiler), its memory over an
// empty page (PSS of the tree), and turbo refreshes per second against the
// desktop build's headless run of the same script.
// Usage: node bench/web_page.js SITE_DIR GAME_DIR
// (SITE_DIR from web/build.sh; GAME_DIR a desktop build's laid-out game)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const { serve } = require('../web/serve');
const { launch } = require('../web/tests/browser');

const [site, gameDir] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kb = (n) => (n / 1024).toFixed(0) + ' KB';
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function weight() {
  const groups = { code: ['nebula.wasm', 'nebula-pc.js', 'nebula.js', 'setup-panel.js', 'audio-worklet.js', 'index.html', 'nebula.css'],
                   fluidsynth: ['libfluidsynth.js'], soundfont: ['TimGM6mb.sf2'],
                   data: ['game/files.json', ...JSON.parse(fs.readFileSync(path.join(site, 'game/files.json'))).map((f) => 'game/' + f)] };
  for (const [group, files] of Object.entries(groups)) {
    let raw = 0;
    let gz = 0;
    for (const f of files) {
      const bytes = fs.readFileSync(path.join(site, f));
      const z = zlib.gzipSync(bytes, { level: 9 }).length;
      raw += bytes.length;
      gz += z;
      if (group !== 'data') console.log(`  ${f}: ${kb(bytes.length)} raw, ${kb(z)} gzip`);
    }
    console.log(`weight ${group}: ${kb(raw)} raw, ${kb(gz)} gzip`);
  }
}

// The browser's processes: it and every descendant, from /proc.
function tree(root) {
  const children = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(pid));
    } catch (e) { /* gone */ }
  }
  const out = [];
  const walk = (pid) => { out.push(pid); for (const c of children.get(pid) || []) walk(c); };
  walk(root);
  return out;
}
function cpuSeconds(root) {
  let ticks = 0;
  for (const pid of tree(root)) {
    try {
      const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').slice(0).split(') ')[1].split(' ');
      ticks += Number(f[11]) + Number(f[12]);
    } catch (e) { /* gone */ }
  }
  return ticks / 100;
}
function pssKb(root) {
  let total = 0;
  for (const pid of tree(root)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) total += Number(m[1]);
    } catch (e) { /* gone */ }
  }
  return total;
}

async function main() {
  weight();
  const server = await serve(site, 0);
  const base = `http://127.0.0.1:${server.address().port}`;
  // Load to first picture: navigation start to the first putImageData.
  const loads = [];
  for (let i = 0; i < 7; ++i) {
    const browser = await launch();
    const page = await browser.newPage();
    await page.goto(base + '/');
    await page.waitForFunction(() => window.nebulaRun.firstPicture !== null, { timeout: 20000 });
    loads.push(await page.evaluate(() => window.nebulaRun.firstPicture));
    await browser.close();
  }
  console.log(`load to first picture: median ${median(loads).toFixed(0)} ms (${loads.map((x) => x.toFixed(0)).join(', ')})`);

  // 30 s of play at real pace, music off, the button held, the pointer
  // moved once a second (as bench/window_cpu.sh plays the window).
  const script = ['0 mouse 100 10', '3 button left down', '16 mouse 40 150'];
  for (let t = 17; t < 64; ++t) script.push(`${t} mouse ${t % 2 ? 60 : 260} ${t % 3 ? 40 : 150}`);
  script.push('64 end');
  fs.writeFileSync(path.join(site, 'bench-script.txt'), script.join('\n') + '\n');
  fs.writeFileSync(path.join(site, 'bench-options.dat'),
                   'stars\r\non\r\nmusic\r\noff\r\nship\r\nalus3.dat\r\ndifficulty\r\nx\r\ndriver\r\n2\r\nspare\r\nx\r\n');
  {
    const browser = await launch();
    const pid = browser.process().pid;
    const blank = await browser.newPage();
    await blank.goto('about:blank');
    await sleep(2000);
    const emptyPss = pssKb(pid);
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 1040 });
    await page.goto(`${base}/?script=bench-script.txt&options=bench-options.dat`);
    await page.waitForFunction(() => window.nebulaRun.refreshes() >= 70 * 20, { timeout: 60000, polling: 200 });
    const c0 = cpuSeconds(pid);
    const t0 = Date.now();
    await sleep(30000);
    const cpu = (cpuSeconds(pid) - c0) / ((Date.now() - t0) / 1000);
    // The page's own thread (its JS and the PC's wasm) over the next 10 s,
    // by V8's sampling profiler: what is not idle there. Apart from the 30 s
    // above, as the profiler's own sampling costs the tree CPU.
    const cdp = await page.createCDPSession();
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.start');
    await sleep(10000);
    const { profile } = await cdp.send('Profiler.stop');
    const idleIds = new Set(profile.nodes.filter((n) => n.callFrame.functionName === '(idle)').map((n) => n.id));
    let busy = 0;
    let all = 0;
    profile.samples.forEach((id, i) => {
      all += profile.timeDeltas[i] || 0;
      if (!idleIds.has(id)) busy += profile.timeDeltas[i] || 0;
    });
    console.log(`the page's own thread (JS and wasm) over 10 s of it: ${(busy / Math.max(all, 1)).toFixed(3)} of a core`);
    const playPss = pssKb(pid);
    console.log(`Chromium over 30 s of play at real pace (music off): ${cpu.toFixed(3)} CPU s per wall s (whole process tree)`);
    console.log(`memory over an empty page: ${((playPss - emptyPss) / 1024).toFixed(0)} MB PSS (${(emptyPss / 1024).toFixed(0)} MB empty)`);
    await browser.close();
  }

  // Turbo: the fingerprints' play (50 virtual s) as fast as it goes.
  const play = fs.readFileSync(path.join(__dirname, '..', 'web', 'tests', 'page_test.js'), 'utf8')
    .match(/const playScript = `([^`]*)`/)[1];
  fs.writeFileSync(path.join(site, 'bench-play.txt'), play);
  fs.writeFileSync(path.join(site, 'bench-options.dat'),
                   'stars\r\non\r\nmusic\r\non\r\nship\r\nalus3.dat\r\ndifficulty\r\nnormaali\r\ndriver\r\n2\r\nspare\r\nx\r\n');
  const pageTimes = [];
  {
    const browser = await launch();
    for (let i = 0; i < 3; ++i) {
      const page = await browser.newPage();
      await page.goto(`${base}/?script=bench-play.txt&options=bench-options.dat&turbo=1&start-time=12:00`);
      pageTimes.push(await page.evaluate(async () => { await window.nebulaRun.done; return (window.nebulaRun.ended - window.nebulaRun.started) / 1000; }));
      await page.close();
    }
    await browser.close();
  }
  const desktopTimes = [];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nebula-bench-'));
  for (let i = 0; i < 3; ++i) {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.cpSync(gameDir, dir, { recursive: true });
    fs.copyFileSync(path.join(site, 'bench-options.dat'), path.join(dir, 'options.dat'));
    fs.copyFileSync(path.join(site, 'bench-play.txt'), path.join(dir, 'play.txt'));
    const t0 = process.hrtime.bigint();
    execFileSync('./starter', ['--headless', '--turbo', '--start-time', '12:00', '--script', 'play.txt'], { cwd: dir, stdio: 'ignore' });
    desktopTimes.push(Number(process.hrtime.bigint() - t0) / 1e9);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  const refreshes = 50 * 70;
  console.log(`turbo, FM driver: page ${(refreshes / median(pageTimes)).toFixed(0)} refreshes/s, desktop ${(refreshes / median(desktopTimes)).toFixed(0)} refreshes/s (medians of 3)`);
  for (const f of ['bench-script.txt', 'bench-options.dat', 'bench-play.txt']) fs.rmSync(path.join(site, f), { force: true });
  server.close();
}

main().catch((error) => {
  console.error(`web_page: ${error.stack || error.message}`);
  process.exit(1);
});
