#!/usr/bin/env python3
"""How long `melovra disk` takes for a whole disk of one's own: six generated
modules (imported) and four true-colour pictures (quantised, the title with
the key legend drawn), pinned to one core, from the disk as it is installed. Also times the tunes alone and the
pictures alone, to show where the time goes. The goal: under 3 s.

Prints the figures and appends them, dated, to bench/results/disk.md.
`make bench-disk` builds the release and the page and runs this script.

    bench_disk.py --build build/release [--rounds 5] [--cpu 0]
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import results  # noqa: E402  bench/results/disk.md

GOAL_SECONDS = 3.0
WIDTH, HEIGHT = 320, 200


def write_png(path, pixel):
    """A true-colour PNG of pixel(x, y) -> (r, g, b)."""
    rows = b''.join(b'\0' + bytes(c for x in range(WIDTH) for c in pixel(x, y)) for y in range(HEIGHT))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', WIDTH, HEIGHT, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(rows, 6)) + chunk(b'IEND', b''))


def photo_like(seed):
    """Smooth gradients in three colours and a little grain: many thousand
    colours, as a photograph or a painted picture has."""
    state = [seed * 2654435761 % 2**32 or 1]

    def grain():
        s = state[0]
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        state[0] = s
        return (s & 7) - 3

    def pixel(x, y):
        r = (x * (seed + 3) // 5 + y) % 256
        g = (y * 255 // HEIGHT + x // 3 * seed) % 256
        b = (255 - (x + y * seed) // 2) % 256
        return tuple(max(0, min(255, c + grain())) for c in (r, g, b))

    return pixel


def timed(command, cpu, cwd):
    pinned = (['taskset', '-c', str(cpu)] if shutil.which('taskset') else []) + command
    start = time.perf_counter()
    run = subprocess.run(pinned, cwd=cwd, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit(f'{" ".join(command)} failed: {run.stderr.strip()}')
    return seconds


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--build', default='build/release', help='the build folder: melovra, melovra_make_modules, MELOVRA!.EXE')
    ap.add_argument('--page', help='the web page to start from (default: the one melovra finds, build/web)')
    ap.add_argument('--rounds', type=int, default=5)
    ap.add_argument('--cpu', type=int, default=0)
    args = ap.parse_args()
    tool = os.path.abspath(os.path.join(args.build, 'melovra'))

    with tempfile.TemporaryDirectory() as work:
        subprocess.run([os.path.join(os.path.abspath(args.build), 'melovra_make_modules'), work], check=True, capture_output=True)
        modules = sorted(f for f in os.listdir(work) if f.endswith('.mod'))
        tunes = [a for n, m in enumerate(modules, 1) for a in ('--tune', f'F{n}={m}')]
        pictures = []
        for seed, key in enumerate(['title', 'F7', 'F8', 'F10'], 1):
            write_png(os.path.join(work, f'{key}.png'), photo_like(seed))
            pictures += ['--picture', f'{key}={key}.png']
        # The disk as installed (stripped), as a musician's installed tools
        # have it, rather than the build's own with its debugging sections.
        installed = os.path.abspath(os.path.join(args.build, 'packaging', 'disk', 'MELOVRA!.EXE'))
        page = ['--program', installed] if os.path.exists(installed) else []
        page += ['--page', os.path.abspath(args.page)] if args.page else []
        runs = {
            'whole disk (6 modules, 4 pictures, legend)': tunes + pictures + ['--legend'] + ['--caption', 'F7=One', '--caption', 'F8=Two',
                                                                                           '--caption', 'F10=Three'],
            'tunes alone (6 modules)': tunes,
            'pictures alone (4 pictures)': pictures,
            'nothing named (copy)': [],
        }
        figures = {}
        for name, options in runs.items():
            command = [tool, 'disk', '-o', 'out'] + page + options
            timed(command, args.cpu, work)  # warm-up: the page cache, the output's first write
            figures[name] = [timed(command, args.cpu, work) for _ in range(args.rounds)]

    lines = [f'melovra disk on one core (cpu {args.cpu}), {args.rounds} rounds, wall-clock seconds',
             f'{"":46} {"median":>8} {"min":>8} {"max":>8}']
    for name, seconds in figures.items():
        lines.append(f'{name:46} {statistics.median(seconds):8.3f} {min(seconds):8.3f} {max(seconds):8.3f}')
    whole = statistics.median(next(iter(figures.values())))
    lines.append(f'goal: a whole disk under {GOAL_SECONDS:.0f} s: {"met" if whole < GOAL_SECONDS else "MISSED"} ({whole:.3f} s)')
    print('\n'.join(lines))
    return 0 if whole < GOAL_SECONDS else 1


if __name__ == '__main__':
    sys.exit(results.recorded('disk', main))
