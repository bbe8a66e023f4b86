// One run of the program (melovra-core.js and .wasm), for the page and for
// the worker that runs headless: a fresh instance with its settings in its
// environment and its own file, MELOVRA!.EXE, on its drive (/disk).
'use strict';

// The environment holds bytes, as a process's does: each value goes in as
// its UTF-8 bytes, one character a byte, which is how the instance's libc
// copies it (a character code cut to its low byte).
function melovraEnvBytes(value) {
  const bytes = new TextEncoder().encode(value);
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return s;
}

// `module` the compiled program, `drive` the bytes of its file, `env` its
// settings, `page` the web host's other half (null for a headless run).
// Resolves to {exit, core, stdout, stderr} when the program has ended, the
// two streams exactly as written; rejects when the instance cannot be made.
async function melovraRun(module, drive, env, page) {
  const out = [], err = [];
  let refused;
  const failed = new Promise((resolve, reject) => { refused = reject; });
  const made = createMelovraCore({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance), refused);
      return {};
    },
    // Byte by byte (null: a flush), so a last line keeps or lacks its
    // newline as the program wrote it.
    stdout: (byte) => { if (byte !== null) out.push(byte); },
    stderr: (byte) => { if (byte !== null) err.push(byte); },
    page,
    preRun: [(m) => {
      m.FS.mkdir('/disk');
      m.FS.writeFile('/disk/MELOVRA!.EXE', drive);
      m.FS.mkdir('/out');
      for (const [name, value] of Object.entries(env)) m.ENV[name] = melovraEnvBytes(value);
    }],
  });
  const core = await Promise.race([made, failed]);
  const exit = await core.ccall('melovra_main', 'number', [], [], { async: true });
  const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
  return { exit, core, stdout: text(out), stderr: text(err) };
}
