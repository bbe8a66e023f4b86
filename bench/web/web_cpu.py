#!/usr/bin/python3
"""The live page's CPU use beside a plain audio page, side by side.

Two headless Chromiums at once: in one build/web, a key to reach the title,
where the first tune plays on a still picture; in the other the reference, a
minimal page that plays the same PCM (the native program's WAV of the same
keys) at the same rate through an AudioWorklet. Then the CPU time of all of
each browser's processes over the same --seconds of wall time, as a share of
one core. Prints both and their ratio (exit 1 above the target), and appends
the dated figures to bench/results/web.md
(through bench/results.py) when the target is met.

    bench/web/web_cpu.py [--web build/web] [--program build/release/MELOVRA!.EXE] [--seconds 20]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'tests', 'web'))
import browsers  # noqa: E402  the same server and browser as the tests
import web_test  # noqa: E402  the page's status

sys.path.insert(0, os.path.join(here, '..'))
import results  # noqa: E402  bench/results/web.md

TARGET_RATIO = 1.25
SETTLE_SECONDS = 3  # the title's wipe is over; the tune plays on a still picture

# The reference: the PCM in one piece in the audio thread, played as the
# page's worklet plays the card's bytes (unsigned 8-bit, interleaved).
REFERENCE_PAGE = '''<!doctype html>
<meta charset="utf-8"><title>reference</title>
<button id="start">start</button>
<script>
let context = null;
document.getElementById('start').onclick = async () => {
  const wav = new Uint8Array(await (await fetch('run.wav')).arrayBuffer());
  const view = new DataView(wav.buffer);
  const channels = view.getUint16(22, true), rate = view.getUint32(24, true);
  context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
  await context.audioWorklet.addModule('reference-worklet.js');
  const node = new AudioWorkletNode(context, 'reference', { numberOfInputs: 0, outputChannelCount: [channels], processorOptions: { channels } });
  const pcm = wav.slice(44);
  node.port.postMessage(pcm, [pcm.buffer]);
  node.connect(context.destination);
};
window.state = () => context ? context.state : null;
</script>
'''
REFERENCE_WORKLET = '''
class Reference extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.channels = options.processorOptions.channels;
    this.pcm = null;
    this.at = 0;
    this.port.onmessage = (e) => { this.pcm = e.data; };
  }
  process(inputs, outputs) {
    const out = outputs[0];
    for (let i = 0; i < out[0].length && this.pcm && this.at < this.pcm.length; ++i) {
      for (let c = 0; c < out.length; ++c) out[c][i] = (this.pcm[this.at + (this.channels === 2 ? c : 0)] - 128) / 128;
      this.at += this.channels;
    }
    return true;
  }
}
registerProcessor('reference', Reference);
'''


def descendants(pid):
    children = {}
    for p in os.listdir('/proc'):
        if p.isdigit():
            try:
                ppid = int(open(f'/proc/{p}/stat').read().rsplit(')', 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(ppid, []).append(int(p))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += children.get(p, [])
    return out


def cpu_seconds(pids):
    tick = os.sysconf('SC_CLK_TCK')
    total = 0
    for p in pids:
        try:
            fields = open(f'/proc/{p}/stat').read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / tick


def browser_pids(driver):
    return descendants(driver.driver.service.process.pid)


def measure(drivers, seconds):
    """CPU of each browser's processes over the same `seconds`, as shares of one core."""
    before, t0 = [cpu_seconds(browser_pids(d)) for d in drivers], time.monotonic()
    time.sleep(seconds)
    used = [cpu_seconds(browser_pids(d)) - b for d, b in zip(drivers, before)]
    wall = time.monotonic() - t0
    return [u / wall for u in used]


def start_ours(driver, base):
    driver.get(base + 'web/')
    browsers.wait_for('the detection screen', lambda: web_test.status(driver)['waitingKey'], 15)
    driver.press('Space')
    browsers.wait_for('sound', lambda: web_test.status(driver)['audioState'] == 'running', 10)


def start_reference(driver, base):
    driver.get(base + 'reference/')
    driver.click('#start')
    browsers.wait_for('sound', lambda: driver.script('return state()') == 'running', 10)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--web', default='build/web')
    ap.add_argument('--program', default='build/release/MELOVRA!.EXE', help='the native program, for the reference PCM')
    ap.add_argument('--seconds', type=float, default=20)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as site:
        shutil.copytree(os.path.abspath(args.web), os.path.join(site, 'web'))
        ref = os.path.join(site, 'reference')
        os.mkdir(ref)
        open(os.path.join(ref, 'index.html'), 'w').write(REFERENCE_PAGE)
        open(os.path.join(ref, 'reference-worklet.js'), 'w').write(REFERENCE_WORKLET)
        # The title's tune as the program plays it, a little longer than a run.
        length = SETTLE_SECONDS + args.seconds + 20
        env = {k: v for k, v in os.environ.items() if k != 'BLASTER' and not k.startswith('MELOVRA_')}
        env.update(MELOVRA_HOST='headless', MELOVRA_KEYS='+70 Space', MELOVRA_MAX_SECONDS=str(int(length)),
                   MELOVRA_WAV=os.path.join(ref, 'run.wav'))
        subprocess.run([args.program], env=env, capture_output=True, timeout=300)
        if not os.path.exists(os.path.join(ref, 'run.wav')):
            sys.exit('web_cpu.py: the native program wrote no WAV')

        server = browsers.serve(site)
        base = 'http://127.0.0.1:%d/' % server.server_address[1]
        drivers = []
        try:
            # Both at once, over the same seconds: the machine's other load
            # weighs on both alike.
            drivers = [browsers.Chromium(), browsers.Chromium()]
            start_ours(drivers[0], base)
            start_reference(drivers[1], base)
            time.sleep(SETTLE_SECONDS)
            page, plain = measure(drivers, args.seconds)
            s = web_test.status(drivers[0])
            detail = f'audio {s["audioState"]} at {s["sampleRate"]} Hz, {s["framesPlayed"]} frames played, {s["underruns"]} underrun'
        finally:
            for d in drivers:
                d.quit()
            server.shutdown()
    ratio = page / plain
    version = subprocess.run(['/usr/bin/chromium', '--version'], capture_output=True, text=True).stdout.strip()
    lines = [f'our page:  {100 * page:.1f} % of one core ({detail})',
             f'reference: {100 * plain:.1f} % of one core (the same PCM through an AudioWorklet)',
             f'ratio:     {ratio:.2f} (target <= {TARGET_RATIO})',
             f'({version}, {args.seconds:g} s each, {os.cpu_count()} cores, load {os.getloadavg()[0]:.0f})']
    print('\n'.join(lines))
    return 0 if ratio <= TARGET_RATIO else 1


if __name__ == '__main__':
    sys.exit(results.recorded('web', main))
