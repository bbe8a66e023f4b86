#!/usr/bin/env python3
"""The live window's fullscreen on a bare X server (Xvfb, no window manager),
as in kiosks and some remote sessions: F11 must cover the display with the
whole picture at the largest fitting scale, and F11 again give the window
back. The screen is grabbed (ImageMagick's import) and compared with the
headless host's 4:3 screenshot of the same picture (MELOVRA_SHOT_SCALE).
The keys are typed through the XTEST extension, as a keyboard would."""
import argparse
import ctypes
import os
import subprocess
import sys
import tempfile
import time

XK_F11 = 0xFFC8


def start_xvfb(width, height):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def press(display, keysym):
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    d = x11.XOpenDisplay(display.encode())
    code = x11.XKeysymToKeycode(d, keysym)
    xtst.XTestFakeKeyEvent(d, code, 1, 0)
    x11.XFlush(d)
    time.sleep(0.05)
    xtst.XTestFakeKeyEvent(d, code, 0, 0)
    x11.XFlush(d)
    x11.XCloseDisplay(d)


def grab(display, path):
    subprocess.run(["import", "-display", display, "-window", "root", path], check=True)


def trimmed_box(path):
    """The part of the screen that is not black: WIDTHxHEIGHT+X+Y."""
    out = subprocess.run(["convert", path, "-fuzz", "3%", "-trim", "-format", "%wx%h%O", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return out.strip()


def mean_error(a, b):
    out = subprocess.run(["compare", "-metric", "MAE", a, b, "null:"], capture_output=True, text=True).stderr
    return float(out.split("(")[1].rstrip(")"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    args = p.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        # The title, as the headless host shows it at 4:3 three times over.
        env = dict(os.environ, MELOVRA_HOST="headless", MELOVRA_KEYS="+70 Space", MELOVRA_SHOTS=f"{tmp}/shots:400",
                   MELOVRA_SHOT_SCALE="3", MELOVRA_MAX_SECONDS="8")
        subprocess.run([args.program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        expected = f"{tmp}/shots/frame-000400.png"
        if not os.path.exists(expected):
            raise SystemExit("the headless screenshot was not taken")

        xvfb, display = start_xvfb(1024, 768)
        program = None
        try:
            env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", MELOVRA_KEYS="+70 Space")
            env.pop("MELOVRA_HOST", None)
            program = subprocess.Popen([args.program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(5)  # detection, the key, the title revealed
            grab(display, f"{tmp}/window.png")
            press(display, XK_F11)
            time.sleep(1.5)
            grab(display, f"{tmp}/full.png")
            press(display, XK_F11)
            time.sleep(1.5)
            grab(display, f"{tmp}/back.png")
        finally:
            if program:
                program.terminate()
                program.wait(timeout=10)
            xvfb.terminate()
            xvfb.wait(timeout=10)

        window, full, back = (trimmed_box(f"{tmp}/{n}.png") for n in ("window", "full", "back"))
        # 1024x768 holds 960x720 (three times 320x240) at most, centred.
        if full != "960x720+32+24":
            failures.append(f"fullscreen shows {full}, not the whole picture at 960x720+32+24")
        else:
            subprocess.run(["convert", f"{tmp}/full.png", "-crop", "960x720+32+24", "+repage", f"{tmp}/picture.png"], check=True)
            error = mean_error(f"{tmp}/picture.png", expected)
            if error > 0.04:
                failures.append(f"the fullscreen picture differs from the 4:3 screenshot (mean error {error:.3f})")
        if back != window:
            failures.append(f"F11 again leaves {back}, the window was {window}")
        print(f"window {window}, fullscreen {full}, back {back}")
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
