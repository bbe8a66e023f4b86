#!/usr/bin/python3
"""The live page's CPU use: build/web in headless Chromium, a key to reach the
title, where the first tune plays on a still picture; then the CPU time of
all of Chromium's processes over 20 s of wall time, as a share of one core.

    bench/web/web_cpu.py [--web build/web] [--seconds 20]
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'tests', 'web'))
import web_test  # noqa: E402  the same server and browser as the tests

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import results  # noqa: E402  bench/results/web.md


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


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--web', default='build/web')
    ap.add_argument('--seconds', type=float, default=20)
    args = ap.parse_args()
    server = web_test.serve(os.path.abspath(args.web))
    driver = web_test.Chromium()
    try:
        driver.get('http://127.0.0.1:%d/' % server.server_address[1])
        web_test.wait_for('the detection screen', lambda: "'any' key" in web_test.status(driver)['console'], 10)
        driver.press('Space')
        time.sleep(3)  # the title's wipe is over; the tune plays on a still picture
        pids = descendants(driver.driver.service.process.pid)
        before, t0 = cpu_seconds(pids), time.monotonic()
        time.sleep(args.seconds)
        used, wall = cpu_seconds(pids) - before, time.monotonic() - t0
        s = web_test.status(driver)
        print(f'Chromium: {used:.2f} s of CPU in {wall:.1f} s = {100 * used / wall:.1f} % of one core '
              f'(audio {s["audioState"]} at {s["sampleRate"]} Hz, {s["framesPlayed"]} frames played)')
    finally:
        driver.quit()
        server.shutdown()


if __name__ == '__main__':
    sys.exit(results.recorded('web', main))
