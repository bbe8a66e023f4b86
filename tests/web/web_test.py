#!/usr/bin/python3
"""The web page in a real browser, against the native program of the same build.

Serves the web folder on 127.0.0.1 and, in each of Debian's headless Chromium
(through chromium-driver and selenium) and headless Firefox (through
puppeteer-core over WebDriver BiDi: tests/web/firefox.mjs, its node modules
installed by `npm ci` in tests/web), checks that melovra.runHeadless gives the
native headless host's bytes (WAV, shot pixels, exit status, the error line)
for the same settings, and that the live page shows, sounds and answers keys
as the program does. Then a disk of one's own, made by `melovra disk` of a
staged install (the build's install rules under DESTDIR) from an unrelated
folder with generated modules and pictures: its page gives the runHeadless
bytes of its own native program. A browser that cannot be started is a
failure, not a skip.

    web_test.py --web build/web --program build/test/MELOVRA!.EXE [--browser chromium]
"""
import argparse
import base64
import functools
import io
import os
import subprocess
import sys
import tempfile
import time
import traceback

from PIL import Image

from browsers import BROWSERS, SCREEN, Quiet, check, serve, wait_for

MAX_FOLDER_BYTES = 2_500_000
README_TOUR = '+70 Space +110 F7 +210 F2 +300 Esc +210 Esc'
# Every tune, then every picture, then back to the title and out.
EVERYTHING_TOUR = ('+70 Space +100 F2 +100 F3 +100 F4 +100 F5 +100 F6 +100 F1 '
                   '+60 F7 +300 F8 +300 F10 +300 Esc +250 Esc')
PLAIN_CARD = 'A220 I7 D1 T3'

# name, settings of both runs (None: unset), shot frames
HEADLESS_CASES = [
    ('README tour', {'keys': README_TOUR}, [60, 175, 400]),
    ('every tune and picture', {'keys': EVERYTHING_TOUR}, [160, 720, 1020, 1320, 1620, 1870]),
    ('plain card', {'keys': README_TOUR, 'blaster': PLAIN_CARD}, [60, 175, 400]),
    ('no card', {'keys': '+70 Space +110 F8 +300 Esc +100 Esc', 'blaster': 'none'}, [60, 175, 470]),
    ('bad BLASTER', {'keys': README_TOUR, 'blaster': 'A999'}, []),
    # Settings reach the program as their UTF-8 bytes, as from a shell.
    ('non-ASCII in BLASTER', {'keys': README_TOUR, 'blaster': 'A2\u00e920'}, []),
    ('non-ASCII in the key script', {'keys': '+70 \u00c9'}, []),
    ('time limit, a shot never reached', {'keys': '+70 Space', 'maxSeconds': 5}, [60, 9999]),
]

ONLY_CHECKS = None  # --check


@functools.lru_cache(maxsize=None)
def native_of(program, settings, shots):
    return native_run(program, dict(settings), list(shots))


def native(program, settings, shots):
    """native_run, once for each setting whichever browsers compare with it."""
    return native_of(program, tuple(sorted(settings.items())), tuple(shots))


def native_run(program, settings, shots):
    """The native headless host: (exit, wav bytes or None, {frame: RGB image}, stderr, stdout)."""
    with tempfile.TemporaryDirectory() as tmp:
        env = {k: v for k, v in os.environ.items() if k != 'BLASTER' and not k.startswith('MELOVRA_')}
        env.update(MELOVRA_HOST='headless', MELOVRA_WAV=os.path.join(tmp, 'run.wav'))
        if 'keys' in settings:
            env['MELOVRA_KEYS'] = settings['keys']
        if 'blaster' in settings:
            env['BLASTER'] = settings['blaster']
        if 'maxSeconds' in settings:
            env['MELOVRA_MAX_SECONDS'] = str(settings['maxSeconds'])
        if shots:
            env['MELOVRA_SHOTS'] = os.path.join(tmp, 'shots') + ':' + ','.join(map(str, shots))
        # Bytes, decoded here: universal newlines would turn the console's
        # carriage returns into line ends.
        r = subprocess.run([program], env=env, capture_output=True, timeout=300)
        wav_path = os.path.join(tmp, 'run.wav')
        wav = open(wav_path, 'rb').read() if os.path.exists(wav_path) else None
        pictures = {}
        for f in shots:
            path = os.path.join(tmp, 'shots', 'frame-%06d.png' % f)
            if os.path.exists(path):
                pictures[f] = Image.open(path).convert('RGB')
        return r.returncode, wav, pictures, r.stderr.decode().strip(), r.stdout.decode()


RUN_HEADLESS = '''
const [settings, done] = arguments;
const t = performance.now();
melovra.runHeadless(settings).then((r) => {
  const seconds = (performance.now() - t) / 1000;
  let s = '';
  if (r.wav) for (let i = 0; i < r.wav.length; i += 0x8000) s += String.fromCharCode.apply(null, r.wav.subarray(i, i + 0x8000));
  done({exit: r.exit, wav: r.wav ? btoa(s) : null, shots: r.shots, stderr: r.stderr, stdout: r.stdout, seconds});
}, (e) => done({error: String(e)}));
'''


def web_run(driver, settings, shots):
    r = driver.async_script(RUN_HEADLESS, dict(settings, shots=shots))
    if 'error' in r:
        raise AssertionError('runHeadless failed: ' + r['error'])
    wav = base64.b64decode(r['wav']) if r['wav'] is not None else None
    pictures = {int(f): Image.open(io.BytesIO(base64.b64decode(url.split(',', 1)[1]))).convert('RGB')
                for f, url in r['shots'].items()}
    return r['exit'], wav, pictures, r['stderr'].strip(), r['stdout'], r['seconds']


OWN_DISK_SHOTS = [160, 720, 1020, 1320, 1620, 1870]


def make_own_disk(program, work):
    """A disk of six generated modules and four pictures, the legend drawn,
    made by the staged install's own `melovra disk` in a folder of its own:
    (the disk's folder, its native program)."""
    build = os.path.dirname(os.path.abspath(program))
    stage = os.path.join(work, 'stage')
    subprocess.run(['cmake', '--install', build, '--prefix', '/opt/melovra-web-test'], check=True, capture_output=True,
                   env=dict(os.environ, DESTDIR=stage))
    tool = os.path.join(stage, 'opt/melovra-web-test/bin/melovra')
    check(os.path.exists(os.path.join(stage, 'opt/melovra-web-test/share/melovra/web/melovra-core.wasm')),
          'the staged install holds no web page')
    elsewhere = os.path.join(work, 'elsewhere')
    os.makedirs(elsewhere)
    subprocess.run([os.path.join(build, 'melovra_make_modules'), elsewhere], check=True, capture_output=True, cwd=elsewhere)
    modules = sorted(f for f in os.listdir(elsewhere) if f.endswith('.mod'))
    check(len(modules) == 6, f'the module generator wrote {modules}')
    args = [tool, 'disk', '-o', 'own', '--legend']
    for n, module in enumerate(modules, 1):
        args += ['--tune', f'F{n}={module}']
    for scene, key in enumerate(['title', 'F7', 'F8', 'F10']):
        subprocess.run([tool, 'picture', '--stand-in', str(scene), f'{key}.png'], check=True, capture_output=True, cwd=elsewhere)
        args += ['--picture', f'{key}={key}.png']
    made = subprocess.run(args, capture_output=True, text=True, cwd=elsewhere)
    check(made.returncode == 0, 'melovra disk failed: ' + made.stderr)
    # With nothing named: the installed disk and page, byte for byte.
    plain = subprocess.run([tool, 'disk', '-o', 'plain'], capture_output=True, text=True, cwd=elsewhere)
    check(plain.returncode == 0, 'melovra disk with nothing named failed: ' + plain.stderr)
    installed = os.path.join(stage, 'opt/melovra-web-test')
    same = [(os.path.join(installed, 'lib/melovra/MELOVRA!.EXE'), os.path.join(elsewhere, 'plain/MELOVRA!.EXE'))]
    page = os.path.join(installed, 'share/melovra/web')
    check(sorted(os.listdir(page)) == sorted(os.listdir(os.path.join(elsewhere, 'plain/web'))), 'the plain disk\'s page has other files')
    same += [(os.path.join(page, f), os.path.join(elsewhere, 'plain/web', f)) for f in os.listdir(page)]
    for shipped, written in same:
        check(open(shipped, 'rb').read() == open(written, 'rb').read(), f'{written} differs from {shipped}')
    print(f'disk with nothing named: the installed disk and page, {len(same)} files byte for byte')
    own = os.path.join(elsewhere, 'own')
    return own, os.path.join(own, 'MELOVRA!.EXE')


def check_own_disk(driver, base, own_program, shipped_program):
    """The own disk's page against its own native program, and not the shipped disk."""
    driver.get(base)
    driver.async_script('melovra.ready.then(arguments[0])')
    settings = {'keys': EVERYTHING_TOUR}
    n_exit, n_wav, n_shots, n_err, n_out = native(own_program, settings, OWN_DISK_SHOTS)
    _, s_wav, s_shots, _, _ = native(shipped_program, settings, OWN_DISK_SHOTS)
    check(n_exit == 0 and n_wav != s_wav and n_shots[720].tobytes() != s_shots[720].tobytes(),
          'the own disk plays or shows what the shipped one does')
    w_exit, w_wav, w_shots, w_err, w_out, seconds = web_run(driver, settings, OWN_DISK_SHOTS)
    check(w_exit == n_exit, f'own disk: exit {w_exit} in the page, {n_exit} native')
    check(w_wav == n_wav, f'own disk: the WAV differs ({len(w_wav or b"")} bytes in the page, {len(n_wav or b"")} native)')
    for f in n_shots:
        check(f in w_shots and w_shots[f].tobytes() == n_shots[f].tobytes(), f'own disk: the shot of frame {f} differs')
    check(w_err == n_err, f'own disk: stderr {w_err!r} in the page, {n_err!r} native')
    check(w_out == n_out, 'own disk: stdout differs from native')
    print(f'  own disk: same bytes as its native program ({len(n_wav)} WAV bytes, {len(n_shots)} shots; {seconds:.2f} s in the page)')


def check_headless(driver, program):
    for name, settings, shots in HEADLESS_CASES:
        n_exit, n_wav, n_shots, n_err, n_out = native(program, settings, shots)
        w_exit, w_wav, w_shots, w_err, w_out, seconds = web_run(driver, settings, shots)
        check(w_exit == n_exit, f'{name}: exit {w_exit} in the page, {n_exit} native')
        check(w_wav == n_wav, f'{name}: the WAV differs ({len(w_wav or b"")} bytes in the page, {len(n_wav or b"")} native)')
        check(sorted(w_shots) == sorted(n_shots), f'{name}: shots of frames {sorted(w_shots)} in the page, {sorted(n_shots)} native')
        for f in n_shots:
            check(w_shots[f].size == n_shots[f].size and w_shots[f].tobytes() == n_shots[f].tobytes(),
                  f'{name}: the shot of frame {f} differs')
        check(w_err == n_err, f'{name}: stderr {w_err!r} in the page, {n_err!r} native')
        check(w_out == n_out, f'{name}: stdout {w_out[-80:]!r} in the page, {n_out[-80:]!r} native (the last 80 characters)')
        print(f'  same bytes: {name} (exit {n_exit}, {len(n_wav or b"")} WAV bytes, {len(n_shots)} shots; {seconds:.2f} s in the page)')


CANVAS = '''
const c = document.getElementById('screen');
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
const rgb = new Uint8Array(c.width * c.height * 3);
for (let i = 0, j = 0; i < d.length; i += 4, j += 3) { rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2]; }
let s = '';
for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
return [c.width, c.height, btoa(s)];
'''


def canvas(driver):
    w, h, data = driver.script(CANVAS)
    return Image.frombytes('RGB', (w, h), base64.b64decode(data))


def picture_of(shot):
    """A graphics shot without its border, as the canvas shows it."""
    return shot.crop((8, 8, 328, 208)) if shot.size == (336, 216) else shot


def status(driver):
    return driver.script('return melovra.status()')


def check_live(driver, base, program):
    _, _, shots, _, _ = native(program, {'keys': README_TOUR}, [60, 175, 400])
    detection, title, f7 = shots[60], picture_of(shots[175]), picture_of(shots[400])

    driver.get(base)
    wait_for('the detection screen on the canvas', lambda: canvas(driver).tobytes() == detection.tobytes(), 10)
    s = status(driver)
    check("Strike the 'any' key!" in s['console'], 'the detection text: ' + repr(s['console']))
    print(f'  live: detection on the canvas (first frame {s["firstFrame"]:.0f} ms after the page began loading)')

    driver.press('Space')
    wait_for('the title on the canvas after a key', lambda: canvas(driver).tobytes() == title.tobytes(), 10)
    s = status(driver)
    check(s['sampleRate'] == 22727, f'audio context at {s["sampleRate"]} Hz, the Pro plays 22,727')
    # The context resumes on the key; Firefox takes a moment to open its output.
    def running():
        s = status(driver)
        return s if s['audioState'] == 'running' else None
    s = wait_for('the audio context running after a key', running, 5)
    played = s['framesPlayed']
    wait_for('the worklet playing frames', lambda: status(driver)['framesPlayed'] > played + 2000, 5)
    print(f'  live: the title after a key; audio at {s["sampleRate"]} Hz, frames playing')

    driver.press('F7')
    wait_for('a wipe after F7', lambda: canvas(driver).tobytes() not in (title.tobytes(), f7.tobytes()), 3)
    wait_for('the F7 picture after its wipe', lambda: canvas(driver).tobytes() == f7.tobytes(), 10)
    print('  live: F7 wipes to its picture')

    buttons = driver.script("return [...document.querySelectorAll('#keys button[data-key]')].map((b) => b.dataset.key)")
    check(buttons == ['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F10', 'Escape'],
          'the ten key buttons')
    driver.click('#fullscreen')
    wait_for('fullscreen after its button', lambda: status(driver)['fullscreen'], 5)
    driver.click('#fullscreen')
    wait_for('fullscreen off after its button again', lambda: not status(driver)['fullscreen'], 5)
    driver.click('button[data-key="Escape"]')
    wait_for('the title after the Esc button', lambda: canvas(driver).tobytes() == title.tobytes(), 10)
    driver.press('Escape')
    wait_for('the exit page after Esc on the title', lambda: status(driver)['exit'] == 0, 10)
    check(driver.displayed('#notice'), 'the exit page is not shown')
    driver.click('#again')
    wait_for('the detection screen again after "Start again"', lambda: canvas(driver).tobytes() == detection.tobytes(), 10)
    print('  live: the fullscreen button, the Esc button, the exit page and starting again')

    driver.get(base + '?blaster=' + PLAIN_CARD.replace(' ', '%20'))
    wait_for('the plain card\'s rate', lambda: status(driver)['sampleRate'] == 22222, 10)
    print('  live: ?blaster= with the plain card runs the audio at 22,222 Hz')

    _, _, _, bad_line, _ = native(program, {'blaster': 'A999'}, [])
    driver.get(base + '?blaster=A999')
    wait_for('the bad BLASTER line on the page',
             lambda: driver.text('#notice-text') == bad_line, 10)
    print('  live: a bad ?blaster= says the native line: ' + bad_line)


def fresh_page(driver, url, program):
    """The page loaded anew and at its detection screen: the native frame-60 shot."""
    detection = native(program, {'keys': README_TOUR}, [60, 175, 400])[2][60]
    driver.get(url)
    wait_for('the detection screen', lambda: canvas(driver).tobytes() == detection.tobytes(), 15)


def title_shot(program):
    return picture_of(native(program, {'keys': README_TOUR}, [60, 175, 400])[2][175])


def audio_running(driver):
    return status(driver)['audioState'] == 'running'


def active(driver):
    return driver.script('const a = document.activeElement; return a ? (a.id || a.dataset.key || a.tagName) : null')


def check_way_in(driver, base, program):
    title = title_shot(program)
    # Esc is no gesture that lets sound start: the program takes it (it
    # passes the detection screen), the prompt stays, and a click starts it.
    fresh_page(driver, base, program)
    driver.press('Escape')
    wait_for('the title after Esc', lambda: canvas(driver).tobytes() == title.tobytes(), 10)
    time.sleep(0.5)
    if audio_running(driver):  # a browser that counts Esc as a gesture: nothing to prompt for
        check(not driver.displayed('#sound-prompt'), 'the prompt stays while the sound runs')
    else:
        check(driver.displayed('#sound-prompt'), 'no prompt for sound while the audio context is suspended')
    driver.click('#screen')
    wait_for('sound after a click on the prompt', lambda: audio_running(driver), 5)
    wait_for('the prompt gone once sound runs', lambda: not driver.displayed('#sound-prompt'), 5)
    check(canvas(driver).tobytes() == title.tobytes(), 'the click on the title did something to the program')
    print('  way in: Esc first, then the prompt, and a click gives sound')

    # A finger on the screen is the "any key" where the program waits for one.
    fresh_page(driver, base, program)
    wait_for('the program waiting for a key', lambda: status(driver)['waitingKey'], 5)
    driver.tap('#screen')
    wait_for('the title after a tap on the detection screen', lambda: canvas(driver).tobytes() == title.tobytes(), 10)
    print('  way in: a tap passes the detection screen')

    # The IRQ question: buttons of its choices answer it.
    fresh_page_question = base + '?blaster=A220%20I10%20D1%20T4'
    driver.get(fresh_page_question)
    wait_for('the digit buttons of the IRQ question', lambda: driver.displayed('#digits'), 15)
    labels = driver.script("return [...document.querySelectorAll('#digits button')].map((b) => b.textContent)")
    check(labels == ['2', '3', '5', '7', '10'], f'the answers offered: {labels}')
    driver.click('#digits button[data-key="Digit0"]')
    wait_for('the question answered: the any-key line',
             lambda: "IRQ" in status(driver)['console'] and "Strike the 'any' key!" in status(driver)['console'], 10)
    check(not driver.displayed('#digits'), 'the digit buttons stay after the answer')
    driver.tap('#screen')
    wait_for('the title after the answer and a tap', lambda: canvas(driver).tobytes() == title.tobytes(), 10)
    print('  way in: digit buttons answer the IRQ question (10), then a tap')

    # Keyboard alone: Tab leaves the screen for the buttons and Shift+Tab
    # comes back; Enter presses the focused button; the exit page's button
    # has the focus.
    fresh_page(driver, base, program)
    check(active(driver) == 'monitor', f'the screen has not the focus at the start: {active(driver)}')
    driver.press('Tab')
    check(active(driver) == 'F1', f'Tab from the screen reaches {active(driver)}, not the first button')
    driver.chord(['Shift', 'Tab'])
    check(active(driver) == 'monitor', f'Shift+Tab from the first button reaches {active(driver)}')
    driver.press('Tab')
    driver.press('Enter')
    wait_for('the title after Enter on the focused F1 button', lambda: canvas(driver).tobytes() == title.tobytes(), 10)
    driver.press('Escape')
    wait_for('the exit page', lambda: status(driver)['exit'] == 0, 10)
    check(active(driver) == 'again', f'the exit page\'s button has not the focus: {active(driver)}')
    driver.press('Space')
    wait_for('the detection screen after Space on "Start again"', lambda: status(driver)['exit'] is None and status(driver)['waitingKey'], 10)
    print('  way in: Tab, Shift+Tab, Enter on a button, Space on "Start again"')

    # Keys beyond the ten and the letters: punctuation is the "any key"
    # too, as in the native window.
    fresh_page(driver, base, program)
    driver.press(',')
    wait_for('the title after a comma', lambda: canvas(driver).tobytes() == title.tobytes(), 10)
    print('  way in: punctuation reaches the program')


def check_way_out(driver, base, program, web):
    # A load that fails says so and Retry really loads again.
    Quiet.refuse_once.add('MELOVRA!.EXE')
    driver.get(base)
    wait_for('the failed load said', lambda: 'MELOVRA!.EXE' in driver.text('#notice-text'), 10)
    check(driver.text('#again') == 'Retry', 'the failed load offers ' + repr(driver.text('#again')))
    driver.click('#again')
    detection = native(program, {'keys': README_TOUR}, [60, 175, 400])[2][60]
    wait_for('the detection screen after Retry', lambda: canvas(driver).tobytes() == detection.tobytes(), 15)
    print('  way out: a failed load, then Retry reaches the detection screen')

    # Opened from disk: the page says how to serve it.
    driver.get('file://' + os.path.join(web, 'index.html'))
    wait_for('the file:// advice', lambda: 'python3 -m http.server' in driver.text('#notice-text'), 10)
    print('  way out: from file:// the page says to serve the folder')

    # A long bad setting: the line cut, the page no taller than the window.
    driver.get(base + '?blaster=' + 'A' * 6000)
    wait_for('the bad setting said', lambda: driver.text('#notice-text').endswith('…'), 10)
    tall, inner = driver.script('return [document.documentElement.scrollHeight, innerHeight]')
    check(tall <= inner, f'the page is {tall} px tall in a {inner} px window')
    check(driver.script("const r = document.getElementById('again').getBoundingClientRect(); return r.bottom <= innerHeight"),
          '"Start again" is off the screen')
    print('  way out: a long bad ?blaster= is cut and "Start again" in sight')

    # Settings as bytes on the live page too.
    line = native(program, {'blaster': 'A2\u00e920'}, [])[3]
    driver.get(base + '?blaster=A2%C3%A920')
    wait_for('the native line for a non-ASCII setting', lambda: driver.text('#notice-text') == line, 10)
    print('  way out: a non-ASCII ?blaster= gives the native line: ' + line)


def check_full_screen(driver, base, program):
    fresh_page(driver, base, program)
    driver.full_screen_size(SCREEN)
    try:
        driver.click('#fullscreen')
        wait_for('full screen', lambda: status(driver)['fullscreen'], 5)
        size = driver.script("const c = document.getElementById('screen'); return [c.offsetWidth, c.offsetHeight, innerWidth, innerHeight]")
        check(size[:2] == [1280, 960], f'the picture at {size[0]}x{size[1]} in full screen on {size[2]}x{size[3]}')
        check(driver.text('#fullscreen') == 'Exit full screen', 'the button says ' + repr(driver.text('#fullscreen')))
        driver.click('#fullscreen')
        wait_for('full screen left', lambda: not status(driver)['fullscreen'], 5)
        check(driver.text('#fullscreen') == 'Full screen', 'the button says ' + repr(driver.text('#fullscreen')))
    finally:
        driver.full_screen_size(None)
    print('  full screen: 1280x960 on 1920x1080, "Exit full screen" in it')


def tune_title(program, name):
    tool = os.path.join(os.path.dirname(program), 'melovra')
    tune = os.path.join(os.path.dirname(program), 'content', name)
    info = subprocess.run([tool, 'info', tune], capture_output=True, text=True, check=True).stdout
    return next(line.split(None, 1)[1].strip() for line in info.splitlines() if line.startswith('title'))


def check_what_plays(driver, base, program):
    title = title_shot(program)
    fresh_page(driver, base, program)
    driver.press('Space')
    wait_for('the title picture', lambda: canvas(driver).tobytes() == title.tobytes(), 10)
    driver.press('F2')
    f2 = tune_title(program, 'MORBRAIN.QSX')
    wait_for(f'"{f2}" beside the screen after F2', lambda: driver.text('#tune-title') == f2, 10)
    check(driver.script('return document.title').startswith(f2), 'the page title: ' + driver.script('return document.title'))
    first = driver.text('#tune-position')
    check(first.startswith('order '), 'the position: ' + repr(first))
    wait_for('the position moving on', lambda: driver.text('#tune-position') != first, 5)
    check(driver.text('#picture-name') == 'Title picture', 'the picture: ' + repr(driver.text('#picture-name')))
    if driver.script("return 'mediaSession' in navigator"):
        meta = driver.script('const m = navigator.mediaSession.metadata; return m && m.title')
        check(meta == f2, f'the media session title: {meta!r}')
    print(f'  what plays: "{f2}" after F2, at {driver.text("#tune-position")}, the page title follows')

    # Mute silences what leaves the page, and stays so on the next visit.
    wait_for('sound', lambda: audio_running(driver), 5)
    level = driver.async_script('melovra.outputLevel(300).then(arguments[0])')
    check(level > 0.01, f'the tune is silent before mute ({level})')
    driver.click('#mute')
    level = driver.async_script('melovra.outputLevel(300).then(arguments[0])')
    check(level == 0, f'mute leaves a level of {level}')
    fresh_page(driver, base, program)
    check(status(driver)['muted'] and driver.text('#mute') == 'Unmute', 'mute is forgotten on the next visit')
    driver.click('#mute')
    check(not status(driver)['muted'], 'unmute')
    print('  what plays: mute silences the output and is kept across visits')

    # Pause holds the audio clock and with it the program. (The focus is on
    # the mute button, where Space would press it.)
    driver.press('F1')
    wait_for('sound', lambda: audio_running(driver) and status(driver)['framesPlayed'] > 0, 10)
    driver.click('#pause')
    time.sleep(0.3)
    held = status(driver)['framesPlayed']
    time.sleep(0.5)
    check(status(driver)['framesPlayed'] == held, 'frames play on while paused')
    driver.click('#pause')
    wait_for('frames playing after resume', lambda: status(driver)['framesPlayed'] > held + 2000, 5)
    print('  what plays: pause and resume')


def check_headless_beside_live(driver, base, program):
    title = title_shot(program)
    fresh_page(driver, base, program)
    driver.press('Space')
    wait_for('the title picture', lambda: canvas(driver).tobytes() == title.tobytes(), 10)
    wait_for('sound', lambda: audio_running(driver) and status(driver)['framesPlayed'] > 10000, 10)
    time.sleep(1)  # the sound's first moments, when the queue fills, are behind
    before = status(driver)
    r = driver.async_script("melovra.runHeadless({keys: '+70 Space', maxSeconds: 600}).then((r) => arguments[0](r.exit), (e) => arguments[0](String(e)))")
    check(r == 3, f'the 600-s run: {r!r}')
    after = status(driver)
    check(after['framesPlayed'] > before['framesPlayed'], 'no live frames played during the headless run')
    check(after['underruns'] == before['underruns'],
          f'{after["underruns"] - before["underruns"]} live frames lost during a 600-s headless run')
    print(f'  runHeadless: 600 s beside live play, {after["framesPlayed"] - before["framesPlayed"]} live frames, none lost')

    for arg in ("'+70 Space'", '42', 'null', '[]', "{shots: '60'}", "{keyz: '+70 Space'}", "{keys: 70}"):
        e = driver.async_script(f"melovra.runHeadless({arg}).then(() => arguments[0]('resolved'), (e) => arguments[0](String(e)))")
        check(e.startswith('TypeError: runHeadless takes an object {keys, blaster, maxSeconds, shots}'), f'runHeadless({arg}): {e}')
    print('  runHeadless: a wrong argument is a TypeError that says what it takes')


def check_text(driver, base, program):
    fresh_page(driver, base, program)
    wait_for('the console text for screen readers',
             lambda: "Strike the 'any' key!" in driver.script("return document.getElementById('console-text').textContent"), 5)
    check(driver.script("return document.querySelector('[aria-live]').id") == 'console-text', 'no aria-live region')
    check(driver.script("return document.querySelector('noscript') !== null"), 'no <noscript> text')
    icon = driver.script("return document.querySelector('link[rel=icon]').href")
    check(icon == base + 'icon.png', 'the icon at ' + icon)
    ok = driver.async_script("fetch(arguments[0]).then((r) => arguments[1](r.ok && r.headers.get('content-type')))", icon)
    check(ok == 'image/png', f'the icon: {ok}')
    print('  text: the console in an aria-live region, <noscript>, the icon beside the page')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--web', required=True, help='the folder make web builds')
    ap.add_argument('--program', required=True, help='the native MELOVRA!.EXE of the same build')
    ap.add_argument('--browser', action='append', choices=sorted(BROWSERS),
                    help='only these browsers (default: all)')
    ap.add_argument('--check', action='append', help='only the checks of these names (default: all)')
    args = ap.parse_args()
    global ONLY_CHECKS
    ONLY_CHECKS = args.check

    size = sum(os.path.getsize(os.path.join(args.web, f)) for f in os.listdir(args.web))
    print(f'web folder: {size:,} bytes')
    failures = 0
    if size >= MAX_FOLDER_BYTES:
        print(f'FAILED: the web folder is {size:,} bytes, over {MAX_FOLDER_BYTES:,}')
        failures += 1

    work = tempfile.TemporaryDirectory()
    try:
        own_folder, own_program = make_own_disk(args.program, work.name)
        own_server = serve(own_folder)
        own = ('http://127.0.0.1:%d/web/' % own_server.server_address[1], own_program)
    except Exception:
        print('FAILED: making a disk of its own with the staged install')
        traceback.print_exc()
        failures += 1
        own_server, own = None, None

    # Served from the folder above, so the page runs from a subfolder.
    web = os.path.abspath(args.web)
    server = serve(os.path.dirname(web))
    base = 'http://127.0.0.1:%d/%s/' % (server.server_address[1], os.path.basename(web))
    try:
        for kind in args.browser or sorted(BROWSERS):
            failures += check_browser(BROWSERS[kind], base, args.program, web, own)
    finally:
        server.shutdown()
        if own_server:
            own_server.shutdown()
        work.cleanup()
    print('web tests: ' + ('all passed' if failures == 0 else f'{failures} failed'))
    return 1 if failures else 0


def check_browser(kind, base, program, web, own):
    """The headless, the live, the visitors' and the own disk's checks in one
    browser: the number that failed. `own`: (the own disk page's address, its
    native program), or None when it could not be made."""
    try:
        driver = kind()
    except Exception as e:  # no browser is a failure of this test, never a skip
        print(f'FAILED: cannot start headless {kind.name}: {e}')
        return 1
    print(f'{kind.name} {driver.version}:')
    failures = 0
    try:
        driver.get(base)
        driver.async_script('melovra.ready.then(arguments[0])')
        tests = [('headless', lambda: check_headless(driver, program)),
                 ('live', lambda: check_live(driver, base, program)),
                 ('way in', lambda: check_way_in(driver, base, program)),
                 ('way out', lambda: check_way_out(driver, base, program, web)),
                 ('full screen', lambda: check_full_screen(driver, base, program)),
                 ('what plays', lambda: check_what_plays(driver, base, program)),
                 ('runHeadless beside live play', lambda: check_headless_beside_live(driver, base, program)),
                 ('text', lambda: check_text(driver, base, program))]
        if own:
            tests.append(('own disk', lambda: check_own_disk(driver, own[0], own[1], program)))
        for name, test in tests:
            if ONLY_CHECKS and name not in ONLY_CHECKS:
                continue
            try:
                test()
            except Exception:
                failures += 1
                print(f'FAILED: {kind.name}, {name}')
                traceback.print_exc()
    finally:
        driver.quit()
    return failures


if __name__ == '__main__':
    sys.exit(main())
