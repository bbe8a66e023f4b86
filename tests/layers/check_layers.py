#!/usr/bin/env python3
"""Checks that the folders of src/, and the folders above them (the tools),
include only folders of the layers below their own.

Usage: check_layers.py [--above NAME=DIR]... SRC_DIR LAYER...
       check_layers.py --self-test
Each LAYER is one argument naming its folders, separated by spaces, from the
bottom layer up ("platform files" "pictures music" ...). Every #include "X/..."
in SRC_DIR/F/ must name a folder X of a lower layer than F's, or F itself.
Each --above folder DIR, known in includes as NAME/, is one more layer on top
of the last, checked the same way (its own includes without a folder are its
own). Files directly in SRC_DIR (the program's entry) sit on top. Each include
that runs back up or sideways, and each folder that is in no layer, is
printed as FILE:LINE; the exit status is 1 if there is any. --self-test runs
the check on a small tree made for it and fails unless it names exactly its
faults.
"""
import re
import sys
from pathlib import Path

import planted_tree

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')


def problems_in(src, layers, above=()):
    """`above`: (name, directory) of each folder on top of the layers."""
    layer_of = {}
    for number, layer in enumerate(layers):
        for folder in layer.split():
            layer_of[folder] = number
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    problems = [f"{src / f}: the folder is in no layer (add it to MELOVRA_LAYERS)" for f in folders if f not in layer_of]
    place = {f: src / f for f in folders if f in layer_of}
    for number, (name, directory) in enumerate(above, start=len(layers)):
        layer_of[name] = number
        place[name] = Path(directory)

    for folder, directory in place.items():
        for path in sorted(directory.rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            for line_number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match or match.group(1) == folder:
                    continue
                used = match.group(1)
                if used not in layer_of:
                    if (src / used).is_dir() or used in ("..", "."):
                        problems.append(f"{path}:{line_number}: includes {used}/, which is in no layer")
                    continue
                if layer_of[used] >= layer_of[folder]:
                    where = "the same layer" if layer_of[used] == layer_of[folder] else "a layer above"
                    problems.append(f"{path}:{line_number}: {folder}/ includes {used}/, from {where}: {line.strip()}")
    return sorted(place), problems


def self_test():
    files = {
        "low/a.h": '#include <cstdint>\n#include "low/b.h"\n',
        "mid/c.cpp": '#include "mid/c.h"\n#include "low/a.h"\n',
        "mid/c.h": '#pragma once\n#include "high/e.h"\n',  # back up
        "side/d.h": '#include "mid/c.h"\n',  # sideways
        "high/e.cpp": '#include "mid/c.h"\n#include "side/d.h"\n#include "low/a.h"\n',
        "high/g.h": '#include "top/t.h"\n',  # back up, to a folder outside src
        "stray/f.h": "",
        "../top/t.cpp": '#include "t.h"\n#include "high/e.h"\n#include "low/a.h"\n',
        "../top/t.h": '#include "../src/mid/c.h"\n',  # round the layers
    }
    return planted_tree.self_test(
        {f"src/{name}": text for name, text in files.items()},
        lambda root: problems_in(root / "src", ["low", "mid side", "high"], [("top", root / "top")])[1],
        lambda root: [
            f"{root / 'src/stray'}: the folder is in no layer",
            f"{root / 'src/mid/c.h'}:2: mid/ includes high/, from a layer above",
            f"{root / 'src/side/d.h'}:1: side/ includes mid/, from the same layer",
            f"{root / 'src/high/g.h'}:1: high/ includes top/, from a layer above",
            f"{root / 'top/t.h'}:1: includes ../, which is in no layer",
        ],
        "the check names exactly the faults of its test tree",
    )


def report(problems, all_well):
    """Prints each problem, or `all_well` when there is none; the exit status."""
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(all_well)
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    args, above = argv[1:], []
    while args and args[0] == "--above":
        name, _, directory = args[1].partition("=")
        above.append((name, directory))
        args = args[2:]
    folders, problems = problems_in(Path(args[0]), args[1:], above)
    return report(problems, f"{len(folders)} folders, every include runs down")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
