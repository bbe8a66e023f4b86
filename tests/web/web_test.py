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
import http.server
import io
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import traceback

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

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
    ('time limit, a shot never reached', {'keys': '+70 Space', 'maxSeconds': 5}, [60, 9999]),
]


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, '.wasm': 'application/wasm'}

    def log_message(self, *args):
        pass


def serve(folder):
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


WINDOW = (1000, 760)


class Chromium:
    """Debian's headless Chromium through chromium-driver."""
    name = 'Chromium'

    def __init__(self):
        options = Options()
        for a in ('--headless=new', '--no-sandbox', '--disable-dev-shm-usage',
                  '--window-size=%d,%d' % WINDOW, '--mute-audio'):
            options.add_argument(a)
        options.binary_location = '/usr/bin/chromium'
        self.driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
        self.driver.set_script_timeout(120)
        self.version = self.driver.capabilities['browserVersion']

    def get(self, url):
        self.driver.get(url)

    def script(self, body, *args):
        return self.driver.execute_script(body, *args)

    def async_script(self, body, *args):
        return self.driver.execute_async_script(body, *args)

    def press(self, key):
        ActionChains(self.driver).send_keys(getattr(Keys, key.upper())).perform()

    def click(self, selector):
        self.driver.find_element(By.CSS_SELECTOR, selector).click()

    def displayed(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector).is_displayed()

    def text(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector).text

    def quit(self):
        self.driver.quit()


class Firefox:
    """Debian's headless Firefox through tests/web/firefox.mjs (puppeteer-core)."""
    name = 'Firefox'

    def __init__(self):
        # Firefox plays through a sound server only (Chromium has a fake
        # output of its own): without one its audio context never runs. A
        # private PulseAudio with a null sink stands in for the speakers.
        self.home = tempfile.TemporaryDirectory()
        env = dict(os.environ, HOME=self.home.name, XDG_RUNTIME_DIR=self.home.name)
        socket = os.path.join(self.home.name, 'pulse', 'native')
        self.sound = subprocess.Popen(
            ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=true',
             '--load=module-null-sink', '--load=module-native-protocol-unix auth-anonymous=1'],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.process = None
        try:
            wait_for('the sound server', lambda: os.path.exists(socket) or self.sound.poll() is not None, 10)
            if self.sound.poll() is not None:
                raise RuntimeError('pulseaudio ended (exit %s)' % self.sound.returncode)
            here = os.path.dirname(os.path.abspath(__file__))
            self.process = subprocess.Popen(
                ['node', os.path.join(here, 'firefox.mjs'), '/usr/bin/firefox-esr', *map(str, WINDOW)],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                env=dict(env, PULSE_SERVER='unix:' + socket))
            self.version = self.answer()
        except BaseException:
            self.quit()
            raise

    def answer(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError('firefox.mjs ended (exit %s)' % self.process.wait())
        a = json.loads(line)
        if 'error' in a:
            raise RuntimeError(a['error'])
        return a['value']

    def request(self, op, **fields):
        self.process.stdin.write(json.dumps(dict(fields, op=op)) + '\n')
        self.process.stdin.flush()
        return self.answer()

    def get(self, url):
        self.request('get', url=url)

    def script(self, body, *args):
        return self.request('script', body=body, args=list(args))

    def async_script(self, body, *args):
        return self.request('asyncScript', body=body, args=list(args))

    def press(self, key):
        self.request('press', key=key)

    def click(self, selector):
        self.request('click', selector=selector)

    def displayed(self, selector):
        return self.request('displayed', selector=selector)

    def text(self, selector):
        return self.request('text', selector=selector)

    def quit(self):
        if self.process is not None:
            self.process.stdin.close()
            self.process.wait(timeout=30)
        self.sound.terminate()
        self.sound.wait(timeout=30)
        self.home.cleanup()


BROWSERS = {'chromium': Chromium, 'firefox': Firefox}


@functools.lru_cache(maxsize=None)
def native_of(program, settings, shots):
    return native_run(program, dict(settings), list(shots))


def native(program, settings, shots):
    """native_run, once for each setting whichever browsers compare with it."""
    return native_of(program, tuple(sorted(settings.items())), tuple(shots))


def native_run(program, settings, shots):
    """The native headless host: (exit, wav bytes or None, {frame: RGB image}, stderr)."""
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
        r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=300)
        wav_path = os.path.join(tmp, 'run.wav')
        wav = open(wav_path, 'rb').read() if os.path.exists(wav_path) else None
        pictures = {}
        for f in shots:
            path = os.path.join(tmp, 'shots', 'frame-%06d.png' % f)
            if os.path.exists(path):
                pictures[f] = Image.open(path).convert('RGB')
        return r.returncode, wav, pictures, r.stderr.strip()


RUN_HEADLESS = '''
const [settings, done] = arguments;
const t = performance.now();
melovra.runHeadless(settings).then((r) => {
  const seconds = (performance.now() - t) / 1000;
  let s = '';
  if (r.wav) for (let i = 0; i < r.wav.length; i += 0x8000) s += String.fromCharCode.apply(null, r.wav.subarray(i, i + 0x8000));
  done({exit: r.exit, wav: r.wav ? btoa(s) : null, shots: r.shots, stderr: r.stderr, seconds});
}, (e) => done({error: String(e)}));
'''


def web_run(driver, settings, shots):
    r = driver.async_script(RUN_HEADLESS, dict(settings, shots=shots))
    if 'error' in r:
        raise AssertionError('runHeadless failed: ' + r['error'])
    wav = base64.b64decode(r['wav']) if r['wav'] is not None else None
    pictures = {int(f): Image.open(io.BytesIO(base64.b64decode(url.split(',', 1)[1]))).convert('RGB')
                for f, url in r['shots'].items()}
    return r['exit'], wav, pictures, r['stderr'].strip(), r['seconds']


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
    n_exit, n_wav, n_shots, n_err = native(own_program, settings, OWN_DISK_SHOTS)
    _, s_wav, s_shots, _ = native(shipped_program, settings, OWN_DISK_SHOTS)
    check(n_exit == 0 and n_wav != s_wav and n_shots[720].tobytes() != s_shots[720].tobytes(),
          'the own disk plays or shows what the shipped one does')
    w_exit, w_wav, w_shots, w_err, seconds = web_run(driver, settings, OWN_DISK_SHOTS)
    check(w_exit == n_exit, f'own disk: exit {w_exit} in the page, {n_exit} native')
    check(w_wav == n_wav, f'own disk: the WAV differs ({len(w_wav or b"")} bytes in the page, {len(n_wav or b"")} native)')
    for f in n_shots:
        check(f in w_shots and w_shots[f].tobytes() == n_shots[f].tobytes(), f'own disk: the shot of frame {f} differs')
    check(w_err == n_err, f'own disk: stderr {w_err!r} in the page, {n_err!r} native')
    print(f'  own disk: same bytes as its native program ({len(n_wav)} WAV bytes, {len(n_shots)} shots; {seconds:.2f} s in the page)')


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def check_headless(driver, program):
    for name, settings, shots in HEADLESS_CASES:
        n_exit, n_wav, n_shots, n_err = native(program, settings, shots)
        w_exit, w_wav, w_shots, w_err, seconds = web_run(driver, settings, shots)
        check(w_exit == n_exit, f'{name}: exit {w_exit} in the page, {n_exit} native')
        check(w_wav == n_wav, f'{name}: the WAV differs ({len(w_wav or b"")} bytes in the page, {len(n_wav or b"")} native)')
        check(sorted(w_shots) == sorted(n_shots), f'{name}: shots of frames {sorted(w_shots)} in the page, {sorted(n_shots)} native')
        for f in n_shots:
            check(w_shots[f].size == n_shots[f].size and w_shots[f].tobytes() == n_shots[f].tobytes(),
                  f'{name}: the shot of frame {f} differs')
        check(w_err == n_err, f'{name}: stderr {w_err!r} in the page, {n_err!r} native')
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


def wait_for(what, condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f'{what}: not within {seconds} s')


def status(driver):
    return driver.script('return melovra.status()')


def check_live(driver, base, program):
    _, _, shots, _ = native(program, {'keys': README_TOUR}, [60, 175, 400])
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

    _, _, _, bad_line = native(program, {'blaster': 'A999'}, [])
    driver.get(base + '?blaster=A999')
    wait_for('the bad BLASTER line on the page',
             lambda: driver.text('#notice-text') == bad_line, 10)
    print('  live: a bad ?blaster= says the native line: ' + bad_line)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--web', required=True, help='the folder make web builds')
    ap.add_argument('--program', required=True, help='the native MELOVRA!.EXE of the same build')
    ap.add_argument('--browser', action='append', choices=sorted(BROWSERS),
                    help='only these browsers (default: all)')
    args = ap.parse_args()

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
            failures += check_browser(BROWSERS[kind], base, args.program, own)
    finally:
        server.shutdown()
        if own_server:
            own_server.shutdown()
        work.cleanup()
    print('web tests: ' + ('all passed' if failures == 0 else f'{failures} failed'))
    return 1 if failures else 0


def check_browser(kind, base, program, own):
    """The headless, the live and the own disk's checks in one browser: the
    number that failed. `own`: (the own disk page's address, its native
    program), or None when it could not be made."""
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
        tests = [('headless', lambda: check_headless(driver, program)), ('live', lambda: check_live(driver, base, program))]
        if own:
            tests.append(('own disk', lambda: check_own_disk(driver, own[0], own[1], program)))
        for name, test in tests:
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
