"""The browsers the web tests and the page's benchmark drive, and the server
they load the page from.

Debian's headless Chromium through chromium-driver and selenium, and
Debian's headless Firefox through puppeteer-core over WebDriver BiDi
(tests/web/firefox.mjs, its node modules installed by `npm ci` in
tests/web), behind one interface: get, script, press, click, tap, ...
"""
import functools
import http.server
import json
import os
import subprocess
import tempfile
import threading
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def wait_for(what, condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f'{what}: not within {seconds} s')


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, '.wasm': 'application/wasm'}
    # File names the server answers once with 404, as if missing, then serves.
    refuse_once = set()

    def do_GET(self):
        name = os.path.basename(urllib.parse.unquote(self.path.split('?')[0]))
        if name in self.refuse_once:
            self.refuse_once.discard(name)
            self.send_error(404)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def serve(folder):
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


WINDOW = (1000, 760)
SCREEN = (1920, 1080)  # what full screen fills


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
        ActionChains(self.driver).send_keys(key if len(key) == 1 else getattr(Keys, key.upper())).perform()

    def chord(self, keys):
        chain = ActionChains(self.driver)
        for k in keys[:-1]:
            chain.key_down(getattr(Keys, k.upper()))
        chain.send_keys(getattr(Keys, keys[-1].upper()))
        for k in reversed(keys[:-1]):
            chain.key_up(getattr(Keys, k.upper()))
        chain.perform()

    def click(self, selector):
        self.driver.find_element(By.CSS_SELECTOR, selector).click()

    def tap(self, selector):
        element = self.driver.find_element(By.CSS_SELECTOR, selector)
        actions = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, 'finger'))
        actions.pointer_action.move_to(element).pointer_down().pointer_up()
        actions.perform()

    def full_screen_size(self, size):
        """Full screen on a screen of `size` (nothing: as launched)."""
        if size is None:
            self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
            return
        width, height = size
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False,
            'screenWidth': width, 'screenHeight': height})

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
                env=dict(env, PULSE_SERVER='unix:' + socket,
                         MOZ_HEADLESS_WIDTH=str(SCREEN[0]), MOZ_HEADLESS_HEIGHT=str(SCREEN[1])))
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

    def chord(self, keys):
        self.request('chord', keys=keys)

    def click(self, selector):
        self.request('click', selector=selector)

    def tap(self, selector):
        self.request('tap', selector=selector)

    def full_screen_size(self, size):
        """Headless Firefox's screen is SCREEN from its start."""
        check(size is None or tuple(size) == SCREEN, f'Firefox runs on a {SCREEN} screen, not {size}')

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
