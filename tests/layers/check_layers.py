#!/usr/bin/env python3
"""Checks that the folders of src/ include only folders of the layers below
their own.

Usage: check_layers.py SRC_DIR LAYER...
       check_layers.py --self-test
Each LAYER is one argument naming its folders, separated by spaces, from the
bottom layer up ("platform files" "pictures music" ...). Every #include "X/..."
in SRC_DIR/F/ must name a folder X of a lower layer than F's, or F itself.
Files directly in SRC_DIR (the program's entry) sit on top. Each include that
runs back up or sideways, and each folder that is in no layer, is printed as
FILE:LINE; the exit status is 1 if there is any. --self-test runs the check
on a small tree made for it and fails unless it names exactly its faults.
"""
import re
import sys
from pathlib import Path

import planted_tree

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')


def problems_in(src, layers):
    layer_of = {}
    for number, layer in enumerate(layers):
        for folder in layer.split():
            layer_of[folder] = number
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    problems = [f"{src / f}: the folder is in no layer (add it to MELOVRA_LAYERS)" for f in folders if f not in layer_of]

    for folder in folders:
        if folder not in layer_of:
            continue
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            for line_number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match or match.group(1) == folder:
                    continue
                used = match.group(1)
                if used not in layer_of:
                    if (src / used).is_dir():
                        problems.append(f"{path}:{line_number}: includes {used}/, which is in no layer")
                    continue
                if layer_of[used] >= layer_of[folder]:
                    where = "the same layer" if layer_of[used] == layer_of[folder] else "a layer above"
                    problems.append(f"{path}:{line_number}: {folder}/ includes {used}/, from {where}: {line.strip()}")
    return folders, problems


def self_test():
    files = {
        "low/a.h": '#include <cstdint>\n#include "low/b.h"\n',
        "mid/c.cpp": '#include "mid/c.h"\n#include "low/a.h"\n',
        "mid/c.h": '#pragma once\n#include "high/e.h"\n',  # back up
        "side/d.h": '#include "mid/c.h"\n',  # sideways
        "high/e.cpp": '#include "mid/c.h"\n#include "side/d.h"\n#include "low/a.h"\n',
        "stray/f.h": "",
    }
    return planted_tree.self_test(
        files,
        lambda src: problems_in(src, ["low", "mid side", "high"])[1],
        lambda src: [
            f"{src / 'stray'}: the folder is in no layer",
            f"{src / 'mid/c.h'}:2: mid/ includes high/, from a layer above",
            f"{src / 'side/d.h'}:1: side/ includes mid/, from the same layer",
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
    folders, problems = problems_in(Path(argv[1]), argv[2:])
    return report(problems, f"{len(folders)} folders, every include runs down")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
