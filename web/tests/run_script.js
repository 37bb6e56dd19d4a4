// Runs a scripted game in the page and writes what it gave: the trace and
// the WAV, as the desktop's --trace and --wav files.
// Usage: node web/tests/run_script.js SITE_DIR SCRIPT OUT_DIR [NAME=VALUE...]
// (options=FILE: the game directory's options.dat from FILE)
'use strict';
const fs = require('fs');
const path = require('path');
const { serve } = require('../serve');
const { launch } = require('./browser');

async function main() {
  const [site, script, out, ...settings] = process.argv.slice(2);
  fs.mkdirSync(out, { recursive: true });
  fs.copyFileSync(script, path.join(site, 'test-script.txt'));
  const copied = ['test-script.txt'];
  settings.forEach((setting, i) => {
    const [name, value] = setting.split(/=(.*)/s);
    if (name !== 'options') return;
    fs.copyFileSync(value, path.join(site, 'test-options.dat'));
    copied.push('test-options.dat');
    settings[i] = 'options=test-options.dat';
  });
  const server = await serve(site, 0);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    page.on('console', (m) => { if (m.type() === 'warn' || m.type() === 'error') console.error('page:', m.text()); });
    const query = new URLSearchParams([['script', 'test-script.txt'], ...settings.map((s) => s.split(/=(.*)/s).slice(0, 2))]);
    await page.goto(`http://127.0.0.1:${server.address().port}/?${query}`);
    const result = await page.evaluate(async () => {
      const r = await window.nebulaRun.done;
      return { status: r.status, trace: r.trace, wav: r.wav ? Array.from(r.wav) : null, messages: window.nebulaRun.messages };
    });
    if (result.trace !== null) fs.writeFileSync(path.join(out, 'trace.jsonl'), result.trace);
    if (result.wav !== null) fs.writeFileSync(path.join(out, 'music.wav'), Buffer.from(result.wav));
    fs.writeFileSync(path.join(out, 'messages.txt'), result.messages.join('\n'));
    console.log(`status ${result.status}`);
    process.exitCode = result.status === 0 ? 0 : 1;
  } finally {
    await browser.close();
    server.close();
    for (const name of copied) fs.rmSync(path.join(site, name), { force: true });
  }
}

main().catch((error) => {
  console.error(`run_script: ${error.message}`);
  process.exit(1);
});
