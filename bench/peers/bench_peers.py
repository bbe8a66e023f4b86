#!/usr/bin/env python3
"""Side-by-side benchmark: melovra render against two general module players.

Generates three modules (4, 8 and 32 channels, 153.6 s each) and three more
of 4 channels (30.7, 92.2 and 307.2 s, each with another mix of parts and
effects), imports them with `melovra import`, then renders each with
openmpt123, xmp and
`melovra render --loops 1` at 22,727 Hz stereo, all pinned to one core and
interleaved round by round: one warm-up round (whose output is measured to
check that every player renders the whole module) and then --rounds timed
rounds. Prints median wall-clock seconds, times real time, and our time over
the fastest peer's and over xmp's (the ratio taken per round, median quoted),
in one table for the three benchmark modules and one for the other three.
Then counts with callgrind the instructions per channel-frame of
Mixer::mix_channel, and the whole process's instructions against those of the
mixer and the conversion to bytes.

The peers are black boxes: only their command lines and their output sizes
are used. `make bench-peers` installs them and runs this script.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import results  # noqa: E402  bench/results/peers.md

RATE = 22727  # the Sound Blaster Pro's rate (time constant 212), stereo
# File names (without .mod) and channels: the benchmark's three, then the other three.
BENCH_MODULES = (("peers4", 4), ("peers8", 8), ("peers32", 32))
OTHER_MODULES = (("other4a", 4), ("other4b", 4), ("other4c", 4))
TARGETS = {4: (0.35, 0.3), 8: (0.4, 0.35), 32: (0.45, 0.4)}  # ours / xmp: at most, aim
OTHER_TARGET = 0.40  # ours / xmp on any 4-channel module from 30 s up
INSTRUCTIONS_TARGET = 10
SPLIT_TARGET = 1.3  # whole-process instructions of a 4-channel render over the mixer's and the conversion's


@dataclass
class Player:
    name: str
    bytes_per_frame: int  # of what it writes to stdout, to check the rendered length
    required_options: tuple  # options whose presence --help must show
    help_command: list
    command: callable  # (module path, tune path) -> argv


PLAYERS = [
    # --batch: without it openmpt123 prints its usage and exits 1; --subsong 0:
    # otherwise it plays every subsong; --dither 0: no time spent dithering;
    # --filter 1: no interpolation, as our mixer; --no-float: 16-bit integer out.
    Player("openmpt123", 4,
           ("--batch", "--stdout", "--quiet", "--subsong", "--samplerate", "--channels", "--[no-]float", "--dither",
            "--filter"),
           ["openmpt123", "--help"],
           lambda mod, tune: ["openmpt123", "--batch", "--stdout", "--quiet", "--subsong", "0", "--samplerate", str(RATE),
                              "--channels", "2", "--no-float", "--dither", "0", "--filter", "1", mod]),
    # -i nearest: no interpolation; -b 8: the 8-bit mixer; -u: unsigned output, as ours.
    Player("xmp", 2,
           ("--nocmd", "--quiet", "--norc", "--stdout", "--frequency", "--interpolation", "--bits", "--unsigned"),
           ["xmp", "--help"],
           lambda mod, tune: ["xmp", "--nocmd", "-q", "--norc", "-c", "-f", str(RATE), "-i", "nearest", "-b", "8", "-u",
                              mod]),
]


@dataclass
class Module:
    name: str
    channels: int
    mod: str
    tune: str
    times: dict = field(default_factory=dict)  # player name -> seconds per round


def fail(message):
    sys.exit(f"bench_peers: {message}")


def run_checked(argv, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        fail(f"{' '.join(argv)} exited with {result.returncode}:\n{result.stderr.strip()}")
    return result


def idlest_cpu():
    """The allowed CPU that was idle for the longest over half a second."""
    def idle_times():
        times = {}
        with open("/proc/stat") as f:
            for line in f:
                m = re.match(r"cpu(\d+) (.*)", line)
                if m:
                    fields = [int(x) for x in m.group(2).split()]
                    times[int(m.group(1))] = fields[3] + fields[4]  # idle + iowait
        return times
    before = idle_times()
    time.sleep(0.5)
    after = idle_times()
    allowed = os.sched_getaffinity(0)
    return max(sorted(allowed), key=lambda cpu: after.get(cpu, 0) - before.get(cpu, 0))


def check_player(player):
    if shutil.which(player.help_command[0]) is None:
        fail(f"{player.name} is not installed (make bench-peers installs it)")
    result = subprocess.run(player.help_command, capture_output=True, text=True)
    help_text = result.stdout + result.stderr
    missing = [o for o in player.required_options if o not in help_text]
    if missing:
        fail(f"this {player.name} does not list {', '.join(missing)} in its --help; adapt its command line")
    version = subprocess.run([player.help_command[0], "--version"], capture_output=True, text=True)
    return (version.stdout or version.stderr).strip().splitlines()[0]


def melovra_command(melovra, output):
    return lambda mod, tune: [melovra, "render", tune, "--loops", "1", "--card", "pro", "-o", output]


def timed(argv, cpu):
    """Wall-clock seconds of one run pinned to `cpu`, output to /dev/null."""
    with open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        result = subprocess.run(["taskset", "-c", str(cpu)] + argv, stdout=sink, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    if result.returncode != 0:
        fail(f"{' '.join(argv)} exited with {result.returncode}: {result.stderr.decode(errors='replace').strip()}")
    return elapsed


def rendered_seconds(player, module, cpu, melovra, scratch):
    """Warm-up run: the length of what the player renders, in seconds."""
    if player.name == "melovra":
        out = os.path.join(scratch, "warmup.wav")
        result = run_checked(["taskset", "-c", str(cpu)] + melovra_command(melovra, out)(module.mod, module.tune))
        frames = int(re.search(r"(\d+) frames", result.stdout).group(1))
        os.remove(out)
        return frames / RATE
    result = subprocess.run(["taskset", "-c", str(cpu)] + player.command(module.mod, module.tune),
                            capture_output=True)
    if result.returncode != 0:
        fail(f"{player.name} failed on {module.mod}: {result.stderr.decode(errors='replace').strip()}")
    return len(result.stdout) / player.bytes_per_frame / RATE


def prepare_modules(build, work):
    os.makedirs(work, exist_ok=True)
    run_checked([os.path.join(build, "melovra_make_modules"), work])
    melovra = os.path.join(build, "melovra")
    modules = []
    for name, channels in BENCH_MODULES + OTHER_MODULES:
        mod = os.path.join(work, f"{name}.mod")
        tune = os.path.join(work, f"{name.upper()}.QSX")
        # --strict: every effect of the module must reach the tune, or the work would differ.
        run_checked([melovra, "import", mod, "-o", tune, "--strict"])
        run_checked([melovra, "info", "--check", tune])
        modules.append(Module(name, channels, mod, tune))
    return modules


def median_ratio(module, ours, peers):
    rounds = len(module.times[ours])
    return statistics.median(module.times[ours][r] / min(module.times[p][r] for p in peers) for r in range(rounds))


def print_table(modules, players, lengths):
    ours = players[-1].name
    peers = [p.name for p in players[:-1]]
    header = ["module", "channels"] + [f"{p.name} s (× real time)" for p in players] + [
        "ours ÷ fastest peer", "ours ÷ xmp (target, aim)"]
    rows = []
    for m in modules:
        cells = [os.path.basename(m.mod), str(m.channels)]
        for p in players:
            t = statistics.median(m.times[p.name])
            cells.append(f"{t:.3f} ({lengths[m.name][p.name] / t:,.0f}×)")
        fastest = min(peers, key=lambda p: statistics.median(m.times[p]))
        cells.append(f"{median_ratio(m, ours, peers):.2f} ({fastest})")
        target = f"≤ {OTHER_TARGET}" if m.name in dict(OTHER_MODULES) else "≤ {}, {}".format(*TARGETS[m.channels])
        cells.append(f"{median_ratio(m, ours, ['xmp']):.2f} ({target})")
        rows.append(cells)
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print()
    for m in modules:
        per_round = [m.times[ours][r] / min(m.times[p][r] for p in peers) for r in range(len(m.times[ours]))]
        print(f"{os.path.basename(m.mod)}: ours ÷ fastest peer per round: " + " ".join(f"{x:.2f}" for x in per_round))


def callgrind(melovra, module, scratch):
    """Instructions of the whole process, of Mixer::mix_channel and of the
    conversion to bytes (Mixer::convert_stereo), each inclusive, and frames."""
    out = os.path.join(scratch, f"callgrind.{module.channels}")
    result = run_checked(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                          melovra, "render", module.tune, "--loops", "1", "--card", "pro", "-o", os.devnull])
    frames = int(re.search(r"(\d+) frames", result.stdout).group(1))
    annotated = run_checked(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out]).stdout
    counts = {}
    for key, pattern in (("total", r"PROGRAM TOTALS"), ("mixer", r"Mixer::mix_channel\("), ("conversion", r"Mixer::convert_stereo\(")):
        for line in annotated.splitlines():
            m = re.match(r"\s*([\d,]+)\s.*" + pattern, line)
            if m:
                counts[key] = int(m.group(1).replace(",", ""))
                break
        else:
            fail(f"callgrind_annotate shows no {pattern} for {module.tune}")
    return counts, frames


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build", "bench"),
                        help="optimised build directory with melovra and melovra_make_modules")
    parser.add_argument("--rounds", type=int, default=7, help="timed rounds after the warm-up (default 7)")
    parser.add_argument("--cpu", type=int, help="core to pin every run to (default: the idlest allowed core)")
    parser.add_argument("--no-callgrind", action="store_true", help="skip the instruction count")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    melovra = os.path.join(build, "melovra")
    if not os.access(melovra, os.X_OK):
        fail(f"no {melovra}: build it first (make bench-peers does)")
    work = os.path.join(build, "bench-peers")
    # Our render goes through a file: keep it in memory, not on a disk.
    scratch = tempfile.mkdtemp(prefix="bench-peers-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)

    versions = {p.name: check_player(p) for p in PLAYERS}
    players = PLAYERS + [Player("melovra", 2, (), [], melovra_command(melovra, os.devnull))]
    cpu = args.cpu if args.cpu is not None else idlest_cpu()
    modules = prepare_modules(build, work)

    print(f"date: {time.strftime('%Y-%m-%d %H:%M %Z')}")
    print(f"machine: {len(os.sched_getaffinity(0))} cores, {results.cpu_model()}; every run pinned to core {cpu}")
    for name, version in versions.items():
        print(f"{name}: {version}")
    print(f"modules: {work}; {RATE} Hz stereo; 1 warm-up round, {args.rounds} timed rounds\n")

    lengths = {m.name: {} for m in modules}
    print("warm-up: seconds rendered by each player")
    for m in modules:
        for p in players:
            lengths[m.name][p.name] = rendered_seconds(p, m, cpu, melovra, scratch)
        print(f"  {os.path.basename(m.mod)}: " + ", ".join(f"{n} {s:.1f} s" for n, s in lengths[m.name].items()))
    print()

    for r in range(args.rounds):
        for m in modules:
            # The order of the players turns each round, so none always runs first.
            for p in players[r % len(players):] + players[:r % len(players)]:
                m.times.setdefault(p.name, []).append(timed(p.command(m.mod, m.tune), cpu))
        print(f"round {r + 1}/{args.rounds} done", file=sys.stderr)

    bench = [m for m in modules if m.name in dict(BENCH_MODULES)]
    print_table(bench, players, lengths)
    print("\nother 4-channel modules:")
    print_table([m for m in modules if m not in bench], players, lengths)

    if not args.no_callgrind:
        print("\ncallgrind, instructions in Mixer::mix_channel per channel-frame (every channel sounds throughout):")
        splits = []
        for m in bench:
            counts, frames = callgrind(melovra, m, scratch)
            per = counts["mixer"] / (frames * m.channels)
            print(f"  {os.path.basename(m.tune)}: {counts['mixer']:,} instructions / ({frames:,} frames × {m.channels} channels)"
                  f" = {per:.2f} (target ≤ {INSTRUCTIONS_TARGET})")
            splits.append((m, counts))
        print("\ncallgrind, the whole process against the mixer and the conversion to bytes:")
        print("| module | whole process | mixer | conversion | everything else | whole ÷ (mixer + conversion) |")
        print("|---|---|---|---|---|---|")
        for m, c in splits:
            work = c["mixer"] + c["conversion"]
            target = f" (≤ {SPLIT_TARGET})" if m.channels == 4 else ""
            print(f"| {os.path.basename(m.tune)} | {c['total'] / 1e6:,.1f} M | {c['mixer'] / 1e6:,.1f} M | {c['conversion'] / 1e6:,.1f} M"
                  f" | {(c['total'] - work) / 1e6:,.1f} M | {c['total'] / work:.2f}{target} |")
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(results.recorded("peers", main))
