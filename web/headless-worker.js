// melovra.runHeadless off the page's thread: one run in its own instance,
// so the live page's sound and keys go on meanwhile. Takes {module, drive,
// env, shots}, answers {exit, wav, shots, stdout, stderr} (wav and each shot
// the bytes the run wrote, or null) or {error}.
'use strict';
importScripts('melovra-core.js', 'melovra-run.js');

function read(core, path) {
  try {
    return core.FS.readFile(path);
  } catch (e) {
    return null;
  }
}

onmessage = async (e) => {
  const { module, drive, env, shots } = e.data;
  try {
    const r = await melovraRun(module, drive, env, null);
    const pictures = {};
    for (const frame of shots) {
      const png = read(r.core, '/out/shots/frame-' + String(frame).padStart(6, '0') + '.png');
      if (png) pictures[frame] = png;
    }
    const wav = read(r.core, '/out/run.wav');
    const transfer = [...Object.values(pictures).map((p) => p.buffer), ...(wav ? [wav.buffer] : [])];
    postMessage({ exit: r.exit, wav, shots: pictures, stdout: r.stdout, stderr: r.stderr }, transfer);
  } catch (error) {
    postMessage({ error: String(error) });
  }
};
