"""The self-test of a source check: the check run on a small tree made for
it, which it must find exactly the faults of."""
import tempfile
from pathlib import Path


def self_test(files, check, expected, all_well):
    """`files` maps each path of the tree to its text; `check(root)` gives the
    problems it finds there, `expected(root)` the start of each it must give,
    and no more. Prints `all_well`, or what the check found; the exit status."""
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        found = check(root)
        wanted = expected(root)
    if len(found) != len(wanted) or not all(any(p.startswith(e) for p in found) for e in wanted):
        print("the check found:", *found, sep="\n  ")
        return 1
    print(all_well)
    return 0
