// The set-up panel and the browser's keeping of options.dat: the six
// values by meaning, changed with the set-up program's own rules (the PC's
// web_setup_* calls), kept in IndexedDB so that a choice survives a
// reload; a reset puts the shipped file back. A change counts from the
// next start, as the game reads its options when it starts.
'use strict';
window.nebulaOptions = (() => {
  const store = 'files';
  const open = () => new Promise((resolve, reject) => {
    const request = indexedDB.open('nebula-run', 1);
    request.onupgradeneeded = () => request.result.createObjectStore(store);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const transact = async (mode, work) => {
    const db = await open();
    return new Promise((resolve, reject) => {
      const t = db.transaction(store, mode);
      const request = work(t.objectStore(store));
      t.oncomplete = () => { db.close(); resolve(request && request.result); };
      t.onerror = () => { db.close(); reject(t.error); };
    });
  };
  const load = () => transact('readonly', (s) => s.get('options.dat')).catch(() => undefined);
  const save = (bytes) => transact('readwrite', (s) => s.put(bytes, 'options.dat'));
  const reset = () => transact('readwrite', (s) => s.delete('options.dat'));

  // The words a player picks from for each value (setup accepts more).
  const words = {
    stars: ['on', 'off'], music: ['on', 'off'], ship: ['1', '2', '3', '4', '5', '6', '7', '8'],
    difficulty: ['helppo', 'normaali', 'vaikea', 'hullu'], driver: ['1', '2'],
  };

  const panel = (module, shipped, say) => {
    const dialog = document.getElementById('setup');
    const form = document.getElementById('setup-form');
    // Straight calls (ccall would wait for the sleeping PC): arguments
    // copied into the PC's memory, freed after.
    const withBytes = (bytes, use) => {
      const at = module._malloc(bytes.length + 1);
      module.HEAPU8.set(bytes, at);
      module.HEAPU8[at + bytes.length] = 0;
      try { return use(at); } finally { module._free(at); }
    };
    const text = (t) => new TextEncoder().encode(t);
    const read = (bytes) => JSON.parse(withBytes(bytes, (at) => module.UTF8ToString(module._web_setup_read(at, bytes.length))));
    const word = (name, w) => JSON.parse(withBytes(text(name), (n) => withBytes(text(w),
      (v) => module.UTF8ToString(module._web_setup_word(n, v)))));
    const show = async () => {
      const bytes = (await load()) || shipped;
      const values = read(bytes);
      form.textContent = '';
      const title = document.createElement('h3');
      title.textContent = 'options.dat';
      form.appendChild(title);
      if (values.error) {
        form.append(values.error);
      } else {
        for (const v of values) {
          const label = document.createElement('label');
          label.textContent = v.name + ' ';
          if (words[v.name]) {
            const select = document.createElement('select');
            select.name = v.name;
            const known = new Set();
            for (const w of words[v.name]) {
              const r = word(v.name, w);
              if (!r.value || known.has(r.value)) continue;
              known.add(r.value);
              const option = new Option(`${r.value}: ${r.meaning}`, r.value, false, r.value === v.value);
              select.add(option);
            }
            if (!known.has(v.value)) select.add(new Option(`${v.value}: ${v.meaning}`, v.value, false, true));
            label.appendChild(select);
          } else {
            label.append(`${v.value} (${v.meaning})`);
          }
          form.appendChild(label);
        }
      }
      const buttons = document.createElement('p');
      for (const [text, value] of [['save', 'save'], ['reset to the shipped options', 'reset'], ['close', 'close']]) {
        const b = document.createElement('button');
        b.value = value;
        b.textContent = text;
        buttons.appendChild(b);
      }
      form.appendChild(buttons);
      dialog.showModal();
    };
    form.addEventListener('submit', async (event) => {
      const action = event.submitter ? event.submitter.value : 'close';
      if (action === 'reset') {
        await reset();
        say('the shipped options are back; they count from the next start (reload the page)');
      } else if (action === 'save') {
        const bytes = (await load()) || shipped;
        const changes = [...form.querySelectorAll('select')].map((s) => `${s.name}=${s.value}`).join('\n');
        const failed = withBytes(bytes, (b) => withBytes(text(changes), (c) => module._web_setup_write(b, bytes.length, c)));
        if (failed !== 0) {
          say('set-up: ' + module.UTF8ToString(module._web_setup_result()));
          return;
        }
        const at = module._web_setup_written();
        const fresh = module.HEAPU8.slice(at, at + module._web_setup_written_size());
        await save(fresh);
        say('options saved; they count from the next start (reload the page)');
      }
    });
    document.getElementById('setup-open').addEventListener('click', () => show().catch((e) => say('set-up: ' + e.message)));
  };

  return { load, save, reset, panel };
})();
