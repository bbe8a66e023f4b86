// MELOVRA in the page: the program (melovra-core.js and .wasm, built from the
// same sources as the native one) on the page's screen, sound and keys, and
// `melovra.runHeadless`, the native headless host's run, in a worker of its
// own. Every run is a fresh instance (melovra-run.js).
'use strict';

(() => {
  // USB HID usages (keyboard page) of the keys the native window passes on:
  // the main block, the navigation keys, the keypad and the modifiers, which
  // the program's keyboard turns into PC scan codes as with the live host.
  const usages = {
    Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Space: 0x2C,
    Minus: 0x2D, Equal: 0x2E, BracketLeft: 0x2F, BracketRight: 0x30, Backslash: 0x31,
    Semicolon: 0x33, Quote: 0x34, Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38,
    CapsLock: 0x39, ScrollLock: 0x47,
    Insert: 0x49, Home: 0x4A, PageUp: 0x4B, Delete: 0x4C, End: 0x4D, PageDown: 0x4E,
    ArrowRight: 0x4F, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52,
    NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55, NumpadSubtract: 0x56, NumpadAdd: 0x57,
    NumpadEnter: 0x58, Numpad0: 0x62, NumpadDecimal: 0x63, IntlBackslash: 0x64,
    ControlLeft: 0xE0, ShiftLeft: 0xE1, AltLeft: 0xE2, MetaLeft: 0xE3,
    ControlRight: 0xE4, ShiftRight: 0xE5, AltRight: 0xE6, MetaRight: 0xE7,
  };
  for (let i = 1; i <= 12; ++i) usages['F' + i] = 0x3A + i - 1;
  for (let i = 0; i < 26; ++i) usages['Key' + String.fromCharCode(65 + i)] = 0x04 + i;
  for (let i = 1; i <= 9; ++i) usages['Digit' + i] = 0x1E + i - 1;
  for (let i = 1; i <= 9; ++i) usages['Numpad' + i] = 0x59 + i - 1;
  usages.Digit0 = 0x27;
  const release_flag = 1 << 16;
  // F11 and F12 stay the browser's (full screen, its tools), as they are the
  // live host's own; Tab moves between the screen and the buttons.
  const browser_keys = new Set(['F11', 'F12', 'Tab']);
  const modifier_keys = new Set(['ControlLeft', 'ControlRight', 'ShiftLeft', 'ShiftRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight']);
  // A notice shows at most this much of a line the program wrote (a bad
  // setting is quoted in it).
  const notice_chars = 400;

  let wasm_module = null;
  let drive = null;

  async function compile(url) {
    const response = fetch(url, { credentials: 'same-origin' });
    try {
      return await WebAssembly.compileStreaming(response);
    } catch (e) {  // a server that does not say application/wasm
      const again = await fetch(url);
      if (!again.ok) throw new Error(url + ': ' + again.status + ' ' + again.statusText);
      return WebAssembly.compile(await again.arrayBuffer());
    }
  }

  async function load() {
    const [module, disk] = await Promise.all([
      compile('melovra-core.wasm'),
      // Asked again each visit (a 304 when unchanged): a disk rebuilt in
      // place, or one missing a moment ago, is the one loaded.
      fetch('MELOVRA!.EXE', { cache: 'no-cache' }).then((r) => {
        if (!r.ok) throw new Error('MELOVRA!.EXE: ' + r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }),
    ]);
    wasm_module = module;
    drive = new Uint8Array(disk);
  }

  // The settings of a headless run, checked: each field as its variable
  // takes it, nothing else.
  const usage = 'runHeadless takes an object {keys, blaster, maxSeconds, shots}';
  function headless_env(settings) {
    if (settings === undefined) settings = {};
    if (settings === null || typeof settings !== 'object' || Array.isArray(settings)) throw new TypeError(usage);
    for (const name of Object.keys(settings)) {
      if (!['keys', 'blaster', 'maxSeconds', 'shots'].includes(name)) throw new TypeError(usage + ', not "' + name + '"');
    }
    const { keys, blaster, maxSeconds, shots } = settings;
    const text = (name, value) => {
      if (typeof value !== 'string') throw new TypeError(usage + ': ' + name + ' is a string');
      return value;
    };
    const env = { MELOVRA_HOST: 'headless', MELOVRA_WAV: '/out/run.wav' };
    if (keys != null) env.MELOVRA_KEYS = text('keys', keys);
    if (blaster != null) env.BLASTER = text('blaster', blaster);
    if (maxSeconds != null) {
      if (typeof maxSeconds !== 'number' && typeof maxSeconds !== 'string') throw new TypeError(usage + ': maxSeconds is a number');
      env.MELOVRA_MAX_SECONDS = String(maxSeconds);
    }
    const frames = shots == null ? [] : shots;
    if (!Array.isArray(frames) || !frames.every((f) => Number.isSafeInteger(f) && f >= 0)) {
      throw new TypeError(usage + ': shots is an array of frame numbers');
    }
    if (frames.length) env.MELOVRA_SHOTS = '/out/shots:' + frames.join(',');
    return { env, frames };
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
  // per frame the run showed, the streams as the native program writes them.
  async function runHeadless(settings) {
    const { env, frames } = headless_env(settings);
    await melovra.ready;
    const worker = new Worker('headless-worker.js');
    try {
      const r = await new Promise((resolve, reject) => {
        worker.onmessage = (e) => resolve(e.data);
        worker.onerror = (e) => reject(new Error('the headless run failed: ' + e.message));
        worker.postMessage({ module: wasm_module, drive, env, shots: frames });
      });
      if (r.error) throw new Error(r.error);
      const pictures = {};
      for (const [frame, png] of Object.entries(r.shots)) pictures[frame] = data_url(png);
      return { exit: r.exit, wav: r.wav, shots: pictures, stdout: r.stdout, stderr: r.stderr };
    } finally {
      worker.terminate();
    }
  }

  // The sound card's output through an audio worklet at the card's rate,
  // then the volume. Browsers start sound only after a gesture: until the
  // context first runs, what the card plays is dropped and counts as heard,
  // so the program goes on at the wall clock's pace. Paused, the context is
  // suspended and what waits stays queued: the program, paced by this
  // clock, waits with it.
  //
  // What has been played is read from the context's clock (frames rendered
  // since the first chunk went out, less those the worklet had to fill with
  // silence), so the audio thread need not tell the page every few
  // milliseconds.
  class CardAudio {
    constructor(rate, channels, gain) {
      this.rate = rate;
      this.channels = channels;
      this.posted = 0;
      this.started_at = null;  // the context's time of the first chunk
      this.underruns = 0;
      this.node = null;
      this.paused = false;
      this.context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
      this.gain = new GainNode(this.context, { gain });
      this.gain.connect(this.context.destination);
      this.context.onstatechange = () => sound_state();
      this.context.audioWorklet.addModule('audio-worklet.js').then(() => {
        this.node = new AudioWorkletNode(this.context, 'melovra-card', {
          numberOfInputs: 0, outputChannelCount: [channels], processorOptions: { channels },
        });
        this.node.port.onmessage = (e) => { this.underruns = e.data; };
        this.node.connect(this.gain);
      });
    }
    running() { return this.node !== null && this.context.state === 'running'; }
    taking() { return this.running() || (this.paused && this.node !== null); }
    play(bytes) {
      if (!this.taking()) return;
      const copy = bytes.slice();
      // Counted before the transfer, which leaves `copy` empty.
      this.posted += copy.length / this.channels;
      this.node.port.postMessage(copy, [copy.buffer]);
      if (this.started_at === null) this.started_at = this.context.currentTime;
    }
    played() {
      if (this.started_at === null) return 0;
      const rendered = Math.round((this.context.currentTime - this.started_at) * this.rate);
      return Math.min(this.posted, Math.max(0, rendered - this.underruns));
    }
    queued() { return this.taking() ? this.posted - this.played() : 0; }
    resume() { if (this.context.state === 'suspended' && !this.paused) this.context.resume(); }
    pause(on) {
      this.paused = on;
      if (on) this.context.suspend();
      else this.context.resume();
    }
    close() { this.context.close(); }
  }

  // The live page.
  const monitor = document.getElementById('monitor');
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const again = document.getElementById('again');
  const prompt = document.getElementById('sound-prompt');
  const digits = document.getElementById('digits');
  const nav = document.getElementById('keys');
  const playing_panel = document.getElementById('playing');
  const pause_button = document.getElementById('pause');
  const mute_button = document.getElementById('mute');
  const volume_slider = document.getElementById('volume');
  const fullscreen_button = document.getElementById('fullscreen');
  const screen = canvas.getContext('2d', { alpha: false });
  const keys = [];
  const held = new Set();  // codes down on the program's keyboard
  let audio = null;
  let image = null;
  let console_text = '';
  let exit = null;
  let first_frame = null;  // ms after the page began loading
  let waiting_key = false;  // the program waits for a key through the BIOS
  let now_playing = null;
  let paused = false;
  let wake_program = null;  // ends the program's wait early (page.sleep)

  // Volume and mute, kept across visits where the browser keeps storage.
  function stored(name, fallback) {
    try {
      const v = localStorage.getItem('melovra.' + name);
      return v === null ? fallback : JSON.parse(v);
    } catch (e) {
      return fallback;
    }
  }
  function store(name, value) {
    try {
      localStorage.setItem('melovra.' + name, JSON.stringify(value));
    } catch (e) { /* a browser that keeps nothing: the setting lasts the visit */ }
  }
  let volume = Math.min(100, Math.max(0, Number(stored('volume', 100)) || 0));
  let muted = stored('muted', false) === true;
  function gain() { return muted ? 0 : volume / 100; }
  function sound_controls() {
    volume_slider.value = String(volume);
    mute_button.setAttribute('aria-pressed', String(muted));
    mute_button.textContent = muted ? 'Unmute' : 'Mute';
    if (audio) audio.gain.gain.value = gain();
  }

  // The screen at 4:3 in a whole multiple of 320x240 where one fits, with a
  // border of the overscan colour around it; in full screen the whole screen
  // is the room, the buttons laid over its foot.
  function layout() {
    const full = document.fullscreenElement !== null;
    const below = full ? 0 : nav.offsetHeight + playing_panel.offsetHeight + 56;
    const room_w = window.innerWidth - (full ? 0 : 32);
    const room_h = window.innerHeight - below;
    const fit = Math.min(room_w / 336, room_h / 256);  // the screen and its border
    const k = fit >= 1 ? Math.floor(fit) : fit;
    canvas.style.width = 320 * k + 'px';
    canvas.style.height = 240 * k + 'px';
    monitor.style.padding = 8 * k + 'px';
    fullscreen_button.textContent = full ? 'Exit full screen' : 'Full screen';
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

  // The prompt stands over the screen until the sound runs (or the user
  // paused it, or the program has ended).
  function sound_state() {
    prompt.hidden = !audio || exit !== null || paused || audio.context.state === 'running';
  }

  // The console text for screen readers: the lines as the screen ends up
  // showing them, a carriage return starting its line over.
  function console_lines() {
    const lines = console_text.split('\n').map((l) => l.replace(/\r$/, '').split('\r').pop().trim()).filter((l) => l);
    document.getElementById('console-text').textContent = lines.slice(-4).join('\n');
  }

  // The question the program is asking, when it waits for a key after one:
  // the IRQ detection's "(2, 3, 5, 7, 0 = 10)" gives the digit buttons.
  const question = 'Please enter Your DMA IRQ';
  function answers() {
    if (!waiting_key) return [];
    const at = console_text.lastIndexOf(question);
    if (at < 0) return [];
    const asked = console_text.slice(at);
    if (asked.split('\n').length > 3) return [];  // its two lines, then what followed
    const choices = /\(([^)]*)\)/.exec(asked);
    if (!choices) return [];
    return choices[1].split(',').map((c) => c.trim()).filter((c) => /^\d( = \d+)?$/.test(c))
      .map((c) => ({ digit: c[0], label: c.includes('=') ? c.split('=')[1].trim() : c }));
  }
  function digit_buttons() {
    const wanted = answers();
    const shown = [...digits.children].map((b) => b.dataset.key).join();
    if (wanted.map((a) => 'Digit' + a.digit).join() === shown) return;
    digits.replaceChildren();
    for (const a of wanted) {
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.key = 'Digit' + a.digit;
      b.textContent = a.label;
      b.setAttribute('aria-label', 'IRQ ' + a.label);
      b.addEventListener('click', () => tap(b.dataset.key));
      digits.appendChild(b);
    }
    digits.hidden = wanted.length === 0;
  }

  function playing(title, order, row, seconds, picture) {
    now_playing = { title, order: order < 0 ? null : order, row: row < 0 ? null : row, seconds, picture };
    const clock = Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
    const position = order < 0 ? '' : 'order ' + String(order).padStart(2, '0') + ' row ' + String(row).padStart(2, '0') + ' · ';
    document.getElementById('tune-title').textContent = title;
    document.getElementById('tune-position').textContent = position + clock;
    document.getElementById('picture-name').textContent = picture_name(picture);
    if (document.title !== title + ' · MELOVRA') {
      document.title = title + ' · MELOVRA';
      if ('mediaSession' in navigator) {
        navigator.mediaSession.metadata = new MediaMetadata({ title, artist: 'MELOVRA', artwork: [{ src: 'icon.png', sizes: '256x256', type: 'image/png' }] });
      }
    }
  }
  // The shell's current_picture: 0xFF the title, else the picture's key.
  function picture_name(picture) {
    return { 255: 'Title picture', 0: 'F7 picture', 1: 'F8 picture', 3: 'F10 picture' }[picture] || '';
  }
  function not_playing() {
    now_playing = null;
    for (const id of ['tune-title', 'tune-position', 'picture-name']) document.getElementById(id).textContent = '';
    document.title = 'MELOVRA';
    if ('mediaSession' in navigator) navigator.mediaSession.metadata = null;
  }

  const page = {
    openAudio(rate, channels) {
      if (audio) audio.close();
      audio = new CardAudio(rate, channels, gain());
      if (paused) audio.pause(true);
      sound_state();
    },
    playAudio(bytes) { if (audio) audio.play(bytes); },
    audioQueued() { return audio ? audio.queued() : 0; },
    show,
    nextKey() {
      if (!keys.length) return -1;
      waiting_key = false;
      digit_buttons();
      return keys.shift();
    },
    console(text) {
      console_text += text;
      console_lines();
      digit_buttons();
    },
    keyWait() {
      waiting_key = true;
      digit_buttons();
    },
    playing,
    // Paused, the program waits for Resume or a key rather than looking at
    // a clock that stands still.
    sleep(ms, wake_up) {
      const done = () => {
        clearTimeout(timer);
        wake_program = null;
        wake_up();
      };
      const timer = paused ? null : setTimeout(done, ms);
      wake_program = done;
    },
  };

  // Any key, click or tap is a gesture that may let the sound start (Esc is
  // none, in every browser: the prompt stays until one comes).
  function gesture() { if (audio) audio.resume(); }
  for (const kind of ['keydown', 'pointerdown', 'pointerup', 'click', 'touchend']) {
    document.addEventListener(kind, gesture, true);
  }

  function key(code, down) {
    if (exit !== null) return;
    if (down) held.add(code);
    else held.delete(code);
    keys.push(usages[code] | (down ? 0 : release_flag));
    if (wake_program) wake_program();
  }
  // A key pressed and let go, as a button or a tap types it.
  function tap(code) {
    key(code, true);
    key(code, false);
  }

  // Keys reach the program while the screen has the focus, and while a
  // button or the volume has it too, but for the keys that work that
  // control (Enter and Space press a button). With Ctrl or the system key
  // held a key is the browser's (Ctrl+R reloads); the modifiers themselves
  // go on.
  const control_keys = {
    BUTTON: new Set(['Enter', 'NumpadEnter', 'Space']),
    INPUT: new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']),
  };
  function program_key(e) {
    if (!(e.code in usages) || browser_keys.has(e.code) || exit !== null) return false;
    const control = control_keys[e.target.tagName];
    if (control && control.has(e.code)) return false;
    return modifier_keys.has(e.code) || !(e.ctrlKey || e.metaKey);
  }
  document.addEventListener('keydown', (e) => {
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {  // the live host's full screen key
      e.preventDefault();
      if (!e.repeat) toggle_fullscreen();
      return;
    }
    if (!program_key(e)) return;
    e.preventDefault();
    if (!e.repeat) key(e.code, true);
  });
  document.addEventListener('keyup', (e) => {
    if (!program_key(e) || !held.has(e.code)) return;
    e.preventDefault();
    key(e.code, false);
  });
  // Leaving the page lets go of what is held, as the native window does
  // when it loses the focus.
  window.addEventListener('blur', () => { for (const code of [...held]) key(code, false); });
  // A tap on the screen is the "any key" wherever the program waits for
  // one; the question's own buttons answer a question.
  monitor.addEventListener('pointerup', (e) => {
    if (!e.isPrimary || e.button > 0 || !waiting_key || !digits.hidden || exit !== null) return;
    if (e.target !== canvas && e.target !== monitor && !prompt.contains(e.target)) return;
    tap('Space');
  });

  for (const button of document.querySelectorAll('#keys button[data-key]')) {
    const code = button.dataset.key;
    let pressed = false;
    const up = () => {
      if (!pressed) return;
      pressed = false;
      button.classList.remove('down');
      key(code, false);
    };
    // Held as long as the pointer holds it; the screen keeps the focus.
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      pressed = true;
      button.classList.add('down');
      key(code, true);
    });
    button.addEventListener('pointerup', up);
    button.addEventListener('pointerleave', up);
    button.addEventListener('pointercancel', up);
    // Enter or Space on the focused button (a click without a pointer).
    button.addEventListener('click', (e) => { if (e.detail === 0) tap(code); });
  }

  function toggle_fullscreen() {
    // The buttons come along, for a screen without a keyboard.
    if (document.fullscreenElement) document.exitFullscreen();
    else document.querySelector('main').requestFullscreen().catch(() => {});
  }
  fullscreen_button.addEventListener('click', toggle_fullscreen);
  document.addEventListener('fullscreenchange', layout);
  window.addEventListener('resize', layout);

  function set_paused(on) {
    paused = on;
    pause_button.setAttribute('aria-pressed', String(on));
    pause_button.textContent = on ? 'Resume' : 'Pause';
    if (audio) audio.pause(on);
    if (!on && wake_program) wake_program();
    if ('mediaSession' in navigator) navigator.mediaSession.playbackState = on ? 'paused' : 'playing';
    sound_state();
  }
  pause_button.addEventListener('click', () => set_paused(!paused));
  if ('mediaSession' in navigator) {
    for (const [action, on] of [['play', false], ['pause', true], ['stop', true]]) {
      try {
        navigator.mediaSession.setActionHandler(action, () => set_paused(on));
      } catch (e) { /* an action this browser does not know */ }
    }
  }
  document.addEventListener('keydown', (e) => {
    if (e.code === 'MediaPlayPause') set_paused(!paused);
  });
  mute_button.addEventListener('click', () => {
    muted = !muted;
    store('muted', muted);
    sound_controls();
  });
  volume_slider.addEventListener('input', () => {
    volume = Number(volume_slider.value);
    store('volume', volume);
    sound_controls();
  });

  // A notice over the screen with one way on: `label` on its button.
  function say(text, label, action) {
    document.getElementById('notice-text').textContent = text.length > notice_chars ? text.slice(0, notice_chars - 1) + '…' : text;
    again.textContent = label;
    // Once: a double click or a held Enter must not start two runs.
    again.onclick = () => {
      again.onclick = null;
      action();
    };
    notice.hidden = false;
    digits.hidden = true;
    sound_state();
    again.focus();
  }

  async function live() {
    exit = null;
    notice.hidden = true;
    keys.length = 0;
    held.clear();
    console_text = '';
    waiting_key = false;
    not_playing();
    monitor.focus();
    const env = { MELOVRA_HOST: 'live' };
    const blaster = new URLSearchParams(location.search).get('blaster');
    if (blaster) env.BLASTER = blaster;
    let r;
    try {
      r = await melovraRun(wasm_module, drive, env, page);
    } catch (e) {  // the instance itself failed (out of memory, say)
      r = { exit: -1, stderr: 'The program stopped: ' + e };
    }
    exit = r.exit;
    if (audio) {
      audio.close();
      audio = null;
    }
    not_playing();
    console_lines();
    // A bad setting: the native program's one line, as it would print it.
    const line = r.stderr.trim();
    say(line || 'The program has ended.', 'Start again', () => live());
  }

  // Loading, and again after a failure, from nothing: a fresh fetch and
  // compile, then a fresh run.
  function start() {
    melovra.ready = load();
    melovra.ready.then(live, (e) => say('The page could not load the program: ' + e.message, 'Retry', start));
  }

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
        framesPlayed: audio ? audio.played() : 0,
        underruns: audio ? audio.underruns : 0,
        firstFrame: first_frame,
        fullscreen: document.fullscreenElement !== null,
        waitingKey: waiting_key,
        playing: now_playing,
        paused,
        muted,
        volume,
      };
    },
    // The loudest sample leaving the page over the next `ms` milliseconds
    // (0 when silent), measured after the volume.
    async outputLevel(ms = 200) {
      if (!audio) return 0;
      const analyser = new AnalyserNode(audio.context, { fftSize: 2048 });
      audio.gain.connect(analyser);
      const samples = new Float32Array(analyser.fftSize);
      let loudest = 0;
      const end = performance.now() + ms;
      while (performance.now() < end) {
        await new Promise((r) => setTimeout(r, 20));
        analyser.getFloatTimeDomainData(samples);
        for (const s of samples) loudest = Math.max(loudest, Math.abs(s));
      }
      audio.gain.disconnect(analyser);
      return loudest;
    },
  };
  window.melovra = melovra;

  sound_controls();
  layout();
  if (location.protocol === 'file:') {
    // Browsers load no program, worklet or worker from a file opened from
    // disk; a local server in the folder does.
    melovra.ready = Promise.reject(new Error('opened from a file'));
    melovra.ready.catch(() => {});
    say('This page runs the program only when served over HTTP. In its folder, run:  python3 -m http.server  and open http://localhost:8000/',
        'Retry', () => location.reload());
  } else {
    start();
  }
  monitor.focus();
})();
