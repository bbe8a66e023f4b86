#!/usr/bin/env python3
"""The live window's figures, measured as the README gives them.

Runs the program's live host under an Xvfb display (started here on :99 if
DISPLAY is not set) with SDL's audio drivers that pace in real time, and
prints:

  still     CPU of all the process's threads (/proc/PID/task/*/schedstat)
            over 20 s of wall time from 8 s after start, a tune playing on
            the title picture (MELOVRA_KEYS="+70 Space", SDL_AUDIODRIVER=dummy);
  wipe      the same over the 1.4 s of the two wipes after F7;
  start-up  wall time from the key that passes detection (typed through the
            X server's XTEST extension) to the moment the disk audio driver
            plays the first byte other than 80h, less the silent first half
            the card plays by design (7,168 frames at 22,727 Hz: 315.4 ms).
            The driver writes each 512-byte buffer as it starts to play it,
            through a 4 KiB stdio buffer: the file grows by 4,096 bytes
            every 90 ms, when the next buffer does not fit, so the last byte
            of each such chunk was played as the chunk appeared.

Each figure is the median of --runs runs.
"""

import argparse
import ctypes
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import results  # noqa: E402  bench/results/live.md

SILENT_HALF = 7168 / 22727
FRAME = 1 / 70.086


def cpu_seconds(pid):
    total = 0
    for f in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(f) as s:
                total += int(s.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total / 1e9


def cpu_share(program, env, keys, start, span):
    p = subprocess.Popen([program], env=dict(env, MELOVRA_KEYS=keys, SDL_AUDIODRIVER="dummy"),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(start)
        c0, w0 = cpu_seconds(p.pid), time.perf_counter()
        time.sleep(span)
        c1, w1 = cpu_seconds(p.pid), time.perf_counter()
    finally:
        p.kill()
        p.wait()
    return (c1 - c0) / (w1 - w0)


class Keyboard:
    """Key presses into the X server through XTEST, at the window's centre."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            sys.exit(f"live_figures: cannot open display {display}")
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XDefaultScreen.argtypes = [ctypes.c_void_p]
        screen = self.x.XDefaultScreen(self.dpy)
        self.x.XDisplayWidth.argtypes = self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # The window opens centred; with no window manager the focus follows the pointer.
        w, h = self.x.XDisplayWidth(self.dpy, screen), self.x.XDisplayHeight(self.dpy, screen)
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, w // 2, h // 2, 0)
        self.x.XFlush(self.dpy)

    def press(self, keysym):
        code = self.x.XKeysymToKeycode(self.dpy, keysym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.x.XFlush(self.dpy)
        t = time.perf_counter()
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XFlush(self.dpy)
        return t


def start_up(program, env, display):
    """Seconds from Space on the detection screen to the first audible byte."""
    with tempfile.TemporaryDirectory() as scratch:
        audio = os.path.join(scratch, "audio.raw")
        p = subprocess.Popen([program], env=dict(env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(3)  # the window is up and detection waits for its key
            keyboard = Keyboard(display)
            with open(audio, "rb") as f:
                f.read()
                pressed = keyboard.press(0x20)  # XK_space
                deadline = pressed + 5
                while time.perf_counter() < deadline:
                    chunk = f.read()
                    now = time.perf_counter()
                    if not chunk:
                        time.sleep(0.0002)
                        continue
                    loud = next((i for i, b in enumerate(chunk) if b != 0x80), None)
                    if loud is not None:
                        # The chunk ends where the buffer now starting to play
                        # begins: byte i played len - i bytes ago (stereo,
                        # 22,727 frames a second).
                        return now - (len(chunk) - loud) / 2 / 22727 - pressed
                sys.exit("live_figures: no sound within 5 s of the key")
        finally:
            p.kill()
            p.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build",
                                                          "release", "MELOVRA!.EXE"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    env = dict(os.environ)
    xvfb = None
    if "DISPLAY" not in env:
        xvfb = subprocess.Popen(["Xvfb", ":99", "-screen", "0", "1280x960x24"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env["DISPLAY"] = ":99"
        time.sleep(1)
    try:
        still = [cpu_share(args.program, env, "+70 Space", 8, 20) for _ in range(args.runs)]
        wipe = [cpu_share(args.program, env, "+70 Space +630 F7", 70 * FRAME + 630 * FRAME + 0.1, 1.4) for _ in range(args.runs)]
        lag = [start_up(args.program, env, env["DISPLAY"]) for _ in range(args.runs)]
    finally:
        if xvfb:
            xvfb.kill()
    print(f"still picture: {statistics.median(still) * 100:.2f} % of a core (runs: " + ", ".join(f"{s * 100:.2f}" for s in still) + ")")
    print(f"wipe: {statistics.median(wipe):.2f} of a core (runs: " + ", ".join(f"{s:.2f}" for s in wipe) + ")")
    print(f"start-up: key to first audible byte {statistics.median(lag) * 1000:.0f} ms, of which beyond the silent half "
          f"{(statistics.median(lag) - SILENT_HALF) * 1000:.0f} ms (runs: " + ", ".join(f"{x * 1000:.0f}" for x in lag) + ")")


if __name__ == "__main__":
    sys.exit(results.recorded("live", main))
