// MELOVRA in the page: the program (melovra-core.js and .wasm, built from the
// same sources as the native one) on the page's screen, sound and keys, and
// `melovra.runHeadless`, the native headless host's run in the page. Every
// run is a fresh instance of the program with its settings in its
// environment and its own file, MELOVRA!.EXE, on its drive (/disk).
'use strict';

(() => {
  // USB HID usages (keyboard page) of the keys the page passes on: what the
  // program's keyboard turns into PC scan codes, as with the live host.
  const usages = { Escape: 0x29, Enter: 0x28, NumpadEnter: 0x58, Space: 0x2C, Backspace: 0x2A, Tab: 0x2B };
  for (let i = 1; i <= 12; ++i) usages['F' + i] = 0x3A + i - 1;
  for (let i = 0; i < 26; ++i) usages['Key' + String.fromCharCode(65 + i)] = 0x04 + i;
  for (let i = 1; i <= 9; ++i) usages['Digit' + i] = 0x1E + i - 1;
  usages.Digit0 = 0x27;
  const release_flag = 1 << 16;
  // F11 and F12 stay the browser's (fullscreen, its tools), as they are the
  // live host's own.
  const browser_keys = new Set(['F11', 'F12']);

  let wasm_module = null;
  let drive = null;

  async function compile(url) {
    const response = fetch(url, { credentials: 'same-origin' });
    try {
      return await WebAssembly.compileStreaming(response);
    } catch (e) {  // a server that does not say application/wasm
      return WebAssembly.compile(await (await fetch(url)).arrayBuffer());
    }
  }

  async function load() {
    const [module, disk] = await Promise.all([
      compile('melovra-core.wasm'),
      fetch('MELOVRA!.EXE').then((r) => {
        if (!r.ok) throw new Error('MELOVRA!.EXE: ' + r.status);
        return r.arrayBuffer();
      }),
    ]);
    wasm_module = module;
    drive = new Uint8Array(disk);
  }

  // One run of the program: `env` its settings, `page` the web host's other
  // half. Resolves to {exit, core, out, err} when the program has ended.
  async function run(env, page) {
    const out = [], err = [];
    const core = await createMelovraCore({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm_module, imports).then((instance) => receive(instance));
        return {};
      },
      print: (line) => out.push(line),
      printErr: (line) => err.push(line),
      page,
      preRun: [(m) => {
        m.FS.mkdir('/disk');
        m.FS.writeFile('/disk/MELOVRA!.EXE', drive);
        m.FS.mkdir('/out');
        Object.assign(m.ENV, env);
      }],
    });
    const exit = await core.ccall('melovra_main', 'number', [], [], { async: true });
    return { exit, core, out, err };
  }

  function read(core, path) {
    try {
      return core.FS.readFile(path);
    } catch (e) {
      return null;
    }
  }

  function data_url(png) {
    let s = '';
    for (let i = 0; i < png.length; i += 0x8000) s += String.fromCharCode.apply(null, png.subarray(i, i + 0x8000));
    return 'data:image/png;base64,' + btoa(s);
  }

  // The native headless host's run: `keys` as MELOVRA_KEYS, `blaster` as
  // BLASTER, `maxSeconds` as MELOVRA_MAX_SECONDS, `shots` the frames of
  // MELOVRA_SHOTS. Resolves to {exit, wav, shots, stdout, stderr}: wav the
  // bytes of MELOVRA_WAV (null when the run wrote none), shots a PNG data URL
  // per frame the run showed.
  async function runHeadless({ keys, blaster, maxSeconds, shots } = {}) {
    await melovra.ready;
    const env = { MELOVRA_HOST: 'headless', MELOVRA_WAV: '/out/run.wav' };
    if (keys != null) env.MELOVRA_KEYS = String(keys);
    if (blaster != null) env.BLASTER = String(blaster);
    if (maxSeconds != null) env.MELOVRA_MAX_SECONDS = String(maxSeconds);
    if (shots && shots.length) env.MELOVRA_SHOTS = '/out/shots:' + shots.join(',');
    const r = await run(env, null);
    const pictures = {};
    for (const frame of shots || []) {
      const png = read(r.core, '/out/shots/frame-' + String(frame).padStart(6, '0') + '.png');
      if (png) pictures[frame] = data_url(png);
    }
    return { exit: r.exit, wav: read(r.core, '/out/run.wav'), shots: pictures, stdout: r.out.join('\n'), stderr: r.err.join('\n') };
  }

  // The sound card's output through an audio worklet at the card's rate.
  // Browsers start sound only after a gesture: until the context runs, what
  // the card plays is dropped and counts as heard, so the program goes on at
  // the wall clock's pace.
  class CardAudio {
    constructor(rate, channels) {
      this.channels = channels;
      this.posted = 0;
      this.played = 0;
      this.node = null;
      this.context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
      this.context.audioWorklet.addModule('audio-worklet.js').then(() => {
        this.node = new AudioWorkletNode(this.context, 'melovra-card', {
          numberOfInputs: 0, outputChannelCount: [channels], processorOptions: { channels },
        });
        this.node.port.onmessage = (e) => { this.played = e.data; };
        this.node.connect(this.context.destination);
      });
    }
    running() { return this.node !== null && this.context.state === 'running'; }
    play(bytes) {
      if (!this.running()) return;
      const copy = bytes.slice();
      this.node.port.postMessage(copy, [copy.buffer]);
      this.posted += copy.length / this.channels;
    }
    queued() { return this.running() ? Math.max(0, this.posted - this.played) : 0; }
    resume() { if (this.context.state === 'suspended') this.context.resume(); }
    close() { this.context.close(); }
  }

  // The live page.
  const monitor = document.getElementById('monitor');
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const screen = canvas.getContext('2d', { alpha: false });
  const keys = [];
  let audio = null;
  let image = null;
  let console_text = '';
  let exit = null;
  let first_frame = null;  // ms after the page began loading

  // The screen at 4:3 in a whole multiple of 320x240 where one fits, with a
  // border of the overscan colour around it.
  function layout() {
    const room_w = window.innerWidth - 32;
    const room_h = window.innerHeight - document.getElementById('keys').offsetHeight - 44;
    const fit = Math.min(room_w / 336, room_h / 256);  // the screen and its border
    const k = fit >= 1 ? Math.floor(fit) : fit;
    canvas.style.width = 320 * k + 'px';
    canvas.style.height = 240 * k + 'px';
    monitor.style.padding = 8 * k + 'px';
  }

  function show(rgb, width, height, border) {
    if (canvas.width !== width || canvas.height !== height || !image) {
      canvas.width = width;
      canvas.height = height;
      image = screen.createImageData(width, height);
    }
    const d = image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      d[j] = rgb[i];
      d[j + 1] = rgb[i + 1];
      d[j + 2] = rgb[i + 2];
      d[j + 3] = 255;
    }
    screen.putImageData(image, 0, 0);
    if (first_frame === null) first_frame = performance.now();
    monitor.style.background = '#' + border.toString(16).padStart(6, '0');
  }

  const page = {
    openAudio(rate, channels) {
      if (audio) audio.close();
      audio = new CardAudio(rate, channels);
    },
    playAudio(bytes) { if (audio) audio.play(bytes); },
    audioQueued() { return audio ? audio.queued() : 0; },
    show,
    nextKey() { return keys.length ? keys.shift() : -1; },
    console(text) { console_text += text; },
  };

  // Any key or click is the gesture that lets the sound start.
  function gesture() { if (audio) audio.resume(); }

  function key(code, down) {
    if (exit !== null) return;
    gesture();
    keys.push(usages[code] | (down ? 0 : release_flag));
  }

  window.addEventListener('keydown', (e) => {
    if (!(e.code in usages) || browser_keys.has(e.code) || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    if (!e.repeat) key(e.code, true);
  });
  window.addEventListener('keyup', (e) => {
    if (!(e.code in usages) || browser_keys.has(e.code) || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    key(e.code, false);
  });
  monitor.addEventListener('pointerdown', gesture);

  for (const button of document.querySelectorAll('#keys button[data-key]')) {
    const code = button.dataset.key;
    let held = false;
    const up = () => {
      if (!held) return;
      held = false;
      button.classList.remove('down');
      key(code, false);
    };
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      held = true;
      button.classList.add('down');
      key(code, true);
    });
    button.addEventListener('pointerup', up);
    button.addEventListener('pointerleave', up);
    button.addEventListener('pointercancel', up);
  }
  document.getElementById('fullscreen').addEventListener('click', () => {
    // The buttons come along, for a screen without a keyboard.
    if (document.fullscreenElement) document.exitFullscreen();
    else document.querySelector('main').requestFullscreen();
  });
  document.addEventListener('fullscreenchange', layout);
  window.addEventListener('resize', layout);

  function say(text) {
    document.getElementById('notice-text').textContent = text;
    notice.hidden = false;
  }

  async function live() {
    exit = null;
    notice.hidden = true;
    keys.length = 0;
    console_text = '';
    const env = { MELOVRA_HOST: 'live' };
    const blaster = new URLSearchParams(location.search).get('blaster');
    if (blaster) env.BLASTER = blaster;
    let r;
    try {
      r = await run(env, page);
    } catch (e) {  // the instance itself failed (out of memory, say)
      r = { exit: -1, err: ['The program stopped: ' + e] };
    }
    exit = r.exit;
    if (audio) {
      audio.close();
      audio = null;
    }
    // A bad setting: the native program's one line, as it would print it.
    say(r.err.length ? r.err.join('\n') : 'The program has ended.');
  }

  document.getElementById('again').addEventListener('click', () => live());

  const melovra = {
    ready: null,
    runHeadless,
    // What the live page is doing, for tests and the curious.
    status() {
      return {
        exit,
        console: console_text,
        sampleRate: audio ? audio.context.sampleRate : null,
        audioState: audio ? audio.context.state : null,
        framesPlayed: audio ? audio.played : 0,
        firstFrame: first_frame,
        fullscreen: document.fullscreenElement !== null,
      };
    },
  };
  melovra.ready = load();
  window.melovra = melovra;

  layout();
  melovra.ready.then(live, (e) => say('The page could not load the program: ' + e.message));
  monitor.focus();
})();
