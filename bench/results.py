#!/usr/bin/env python3
"""Dated figures: every benchmark run appends what it printed to
bench/results/NAME.md, headed by the date, the commit and the machine, so
the figures the documentation leaves out stay on record beside the method.
The files are appended to by the benchmarks only, never edited by hand.

    results.py NAME -- COMMAND [ARG...]   runs COMMAND, passes its output on
                                          and appends it to NAME.md

The benchmark scripts import this module and run their main through
recorded() instead.
A run that fails is passed on with its status and is not recorded.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'results')


def cpu_model():
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    return line.split(':', 1)[1].strip()
    except OSError:
        pass
    return 'unknown CPU'


def _commit():
    try:
        return subprocess.run(['git', '-C', os.path.dirname(RESULTS), 'describe', '--always', '--dirty'],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return 'no commit'


def heading(command):
    load = os.getloadavg()[0]
    return (f'## {time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())}, commit {_commit()}\n\n'
            f'{os.cpu_count()} cores ({cpu_model()}), load average {load:.1f}; `{command}`\n\n')


def append(name, command, text):
    """Appends one dated entry to bench/results/NAME.md: written aside and
    renamed into place, so a full disk or a stop leaves the file as it was."""
    os.makedirs(RESULTS, exist_ok=True)
    path = os.path.join(RESULTS, name + '.md')
    try:
        with open(path) as f:
            old = f.read()
    except FileNotFoundError:
        old = f'# {name}: dated figures, appended by the benchmarks\n\n'
    old = old.rstrip('\n') + '\n\n'
    entry = heading(command) + '```\n' + text.rstrip('\n') + '\n```\n\n'
    fd, aside = tempfile.mkstemp(prefix='.' + name + '.md.', dir=RESULTS)
    try:
        with os.fdopen(fd, 'w') as f:
            f.write(old + entry)
            f.flush()
            os.fsync(f.fileno())
        os.replace(aside, path)
    except BaseException:
        os.unlink(aside)
        raise
    print(f'recorded in {os.path.relpath(path)}', file=sys.stderr)


class _Tee:
    def __init__(self, out):
        self.out, self.kept = out, []

    def write(self, text):
        self.kept.append(text)
        return self.out.write(text)

    def flush(self):
        self.out.flush()


def recorded(name, main):
    """Runs main(), passing its standard output on, and appends that output
    to NAME.md when main returns 0 or None; the status main returned."""
    tee = _Tee(sys.stdout)
    sys.stdout = tee
    try:
        status = main()
    finally:
        sys.stdout = tee.out
    if not status:
        append(name, ' '.join([os.path.relpath(sys.argv[0])] + sys.argv[1:]), ''.join(tee.kept))
    return status


def main(argv):
    if argv[1:2] in (['-h'], ['--help']):
        print(__doc__.strip())
        return 0
    if len(argv) < 4 or argv[2] != '--' or not re.fullmatch(r'[a-z0-9-]+', argv[1]):
        print('usage: results.py NAME -- COMMAND [ARG...] (NAME: lower-case letters, digits, -)', file=sys.stderr)
        return 2
    name, command = argv[1], argv[3:]
    lines = []
    with subprocess.Popen(command, stdout=subprocess.PIPE, text=True) as run:
        for line in run.stdout:
            sys.stdout.write(line)
            lines.append(line)
    if run.returncode != 0:
        return run.returncode
    append(name, ' '.join(command), ''.join(lines))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
