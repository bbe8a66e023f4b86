#!/usr/bin/env python3
"""Checks that the C++ lines a branch changes are formatted as .clang-format
says; the lines it leaves alone are not looked at, so the tree is never
reformatted as a whole.

Usage: check_format.py [--fix] REPO [BASE]
       check_format.py --self-test
The changed lines are those of `git diff -M BASE` in REPO's working tree
(renamed files count only the lines the rename changed). BASE is the merge
base of HEAD and the branch main (or $MELOVRA_FORMAT_BASE when set); on main
itself, the commit that added .clang-format, so the lines of every change
since are checked; where there is none, there is nothing to check. Each line
clang-format would change is printed as FILE:LINE with what it would make of
it; the exit status is 1 if there is any. --fix formats those lines in
place instead. --self-test runs the check on a
small repository made for it and fails unless it names exactly its faults.
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HUNK = re.compile(r"^@@ -\d+(?:,\d+)? \+(\d+)(?:,(\d+))? @@")
WARNING = re.compile(r"^(.+?):(\d+):\d+: (?:warning|error): code should be clang-formatted")
SOURCES = ("*.cpp", "*.h")


def git(repo, *args):
    return subprocess.run(["git", "-C", str(repo), *args], capture_output=True, text=True)


def base_of(repo):
    if os.environ.get("MELOVRA_FORMAT_BASE"):
        return os.environ["MELOVRA_FORMAT_BASE"]
    found = git(repo, "merge-base", "HEAD", "main")
    head = git(repo, "rev-parse", "HEAD").stdout.strip()
    if found.returncode == 0 and found.stdout.strip() != head:
        return found.stdout.strip()
    # On main itself (as CI checks it out): every line changed since the tree
    # took .clang-format, so what lands is held to it as a branch is.
    adopted = git(repo, "log", "--diff-filter=A", "--format=%H", "--", ".clang-format").stdout.split()
    return adopted[-1] if adopted else None


def changed_lines(repo, base):
    """{path: [(first, last), ...]} of the lines added or changed since base."""
    diff = git(repo, "diff", "-M", "-U0", "--no-color", "--diff-filter=AMR", base, "--", *SOURCES)
    if diff.returncode != 0:
        raise SystemExit(f"git diff {base}: {diff.stderr.strip()}")
    changed, path = {}, None
    for line in diff.stdout.splitlines():
        if line.startswith("+++ "):
            path = line[len("+++ b/"):] if line.startswith("+++ b/") else None
        elif path and (hunk := HUNK.match(line)):
            first, count = int(hunk.group(1)), int(hunk.group(2) or 1)
            if count:
                changed.setdefault(path, []).append((first, first + count - 1))
    return changed


def problems_in(repo, base, fix=False):
    problems = []
    for path, ranges in sorted(changed_lines(repo, base).items()):
        lines = [f"--lines={first}:{last}" for first, last in ranges]
        mode = "-i" if fix else "--dry-run"
        run = subprocess.run(["clang-format", mode, "--style=file", *lines, path], cwd=repo, capture_output=True, text=True)
        for line in run.stderr.splitlines():
            if (match := WARNING.match(line)) and (found := f"{match.group(1)}:{match.group(2)}:") not in problems:
                problems.append(found)
    return [f"{p} not formatted as .clang-format says" for p in problems]


def self_test():
    long_call = "    call(" + ", ".join(f"argument_{i}" for i in range(14)) + ");\n"
    with tempfile.TemporaryDirectory() as tmp:
        repo = Path(tmp)
        git(repo, "init", "-q", "-b", "main")
        (repo / ".clang-format").write_text("BasedOnStyle: Google\nColumnLimit: 120\nIndentWidth: 4\n")
        (repo / "kept.cpp").write_text("void f() {\n" + long_call + "}\n")  # long, but not changed
        (repo / "moved.cpp").write_text("void g() {\n" + long_call + "}\n")
        git(repo, "add", ".")
        git(repo, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "base")
        base = git(repo, "rev-parse", "HEAD").stdout.strip()
        git(repo, "mv", "moved.cpp", "renamed.cpp")  # moved whole: nothing of it is new
        (repo / "kept.cpp").write_text("void f() {\n" + long_call + "    int  x = 1;\n    (void)x;\n}\n")
        (repo / "new.h").write_text("inline int h() { return 1; }\n" + "int y =2;\n")
        git(repo, "add", "--intent-to-add", "new.h")
        found = problems_in(repo, base)
    expected = ["kept.cpp:3:", "new.h:2:"]
    if len(found) != len(expected) or not all(any(p.startswith(e) for p in found) for e in expected):
        print("the check found:", *found, sep="\n  ")
        return 1
    print("the check names exactly the faults of its test repository")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    fix = argv[1:2] == ["--fix"]
    args = argv[2:] if fix else argv[1:]
    repo = Path(args[0])
    base = args[1] if len(args) > 1 else base_of(repo)
    head = git(repo, "rev-parse", "HEAD").stdout.strip()
    if not base or base == head and not git(repo, "status", "--porcelain", "--", *SOURCES).stdout:
        print("no base to compare with: nothing to check")
        return 0
    problems = problems_in(repo, base, fix)
    if fix:
        print(f"the C++ lines changed since {base[:12]} are formatted")
        return 0
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"every C++ line changed since {base[:12]} is formatted")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
