#!/usr/bin/env python3
"""Checks that every file the project's code writes goes through src/files/.

Usage: check_writers.py SOURCE_DIR
       check_writers.py --self-test
Reads the C and C++ sources under SOURCE_DIR's src/, tools/ and packaging/
(the program, its hosts and the page, the `melovra` command, the packaging
helpers) and prints, as FILE:LINE, each place outside src/files/ that opens or
makes a file for writing by itself: a C++ output stream, fopen and its kin with
a mode that writes, open() with a flag that writes, creat, a temporary file,
libpng or libsndfile or SDL writing a file of their own, and the file system
calls that make, copy, move or cut files. Such a place would skip the one
output rule (written aside, renamed when whole, never over an input or through
a link it did not name); it must use files::OutputFile or write_output
instead. Comments and #include lines are not read. The exit status is 1 if
there is any. --self-test runs the check on a small tree made for it and fails
unless it names exactly the faults planted there.

Left out, as they write only into the build tree: content/ (the picture
generators), bench/ and tests/.
"""
import re
import sys
from pathlib import Path

import planted_tree

SCANNED = ("src", "tools", "packaging")
EXEMPT = Path("src") / "files"
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")

# Calls that write whatever their arguments say.
ALWAYS = [
    (re.compile(r"\b(?:basic_)?o?fstream\b"), "a C++ file stream that writes"),
    (re.compile(r"\bcreat\s*\("), "creat()"),
    (re.compile(r"\b(?:mkstemps?|mkostemps?|tmpfile|tmpnam|tempnam)\s*\("), "a temporary file of its own"),
    (re.compile(r"\bpng_init_io\s*\("), "libpng writing to a FILE* of its own"),
    (re.compile(r"\bpng_image_write_to_(?:file|stdio)\s*\("), "libpng writing a file of its own"),
    (re.compile(r"\bsf_open_fd\s*\("), "libsndfile on a descriptor of its own"),
    (re.compile(r"\bSDL_(?:SaveBMP|SaveBMP_RW|RWFromFP)\b"), "SDL writing a file of its own"),
    (re.compile(r"\b(?:copy_file|copy_symlink|create_symlink|create_directory_symlink|create_hard_link|resize_file)\s*\("),
     "a file made, copied or cut by the file system library"),
    (re.compile(r"(?<![\w.>])(?:[\w:]*::)?rename\s*\(|\b(?:filesystem|fs)::copy\s*\("), "a file moved or copied by hand"),
    (re.compile(r"\b(?:renameat2?|linkat|symlinkat|link|symlink|truncate|ftruncate)\s*\("), "a file moved, linked or cut by hand"),
]

# Calls that write only with some arguments: (call, which argument, what in it writes).
BY_ARGUMENT = [
    (re.compile(r"\b(?:std::)?(?:fopen|fopen64|freopen|fdopen)\s*\("), 1, re.compile(r'"[^"]*[wa+][^"]*"'), "fopen() with a mode that writes"),
    (re.compile(r"\bSDL_RWFromFile\s*\("), 1, re.compile(r'"[^"]*[wa+][^"]*"'), "SDL_RWFromFile() with a mode that writes"),
    (re.compile(r"(?<![\w.>])(?:::)?(?:open|open64|openat)\s*\("), None, re.compile(r"\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b"),
     "open() with a flag that writes"),
    (re.compile(r"\bsf_open\s*\("), None, re.compile(r"\bSFM_(?:WRITE|RDWR)\b"), "libsndfile opening a file to write"),
]


def is_hex(c):
    return c in "0123456789abcdefABCDEF"


def blanked(text):
    """`text` with every character but newlines made a space, so offsets and
    line numbers hold."""
    return re.sub(r"[^\n]", " ", text)


def code_of(text):
    """Two copies of the source as long as it is: with comments, #include
    lines and character literals blanked out, string literals kept (as a mode
    is one); and the same with the strings blanked too."""
    kept, bare = [], []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i) or text.startswith("/*", i):
            end = text.find("\n", i) if text[i + 1] == "/" else text.find("*/", i + 2)
            end = n if end < 0 else end + (0 if text[i + 1] == "/" else 2)
            kept.append(blanked(text[i:end]))
            bare.append(kept[-1])
            i = end
        elif c == "'" and 0 < i < n - 1 and is_hex(text[i - 1]) and is_hex(text[i + 1]):
            kept.append(c)  # a digit separator: 22'050
            bare.append(c)
            i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n) if j < n and text[j] == c else j
            literal = text[i:j]
            kept.append(literal if c == '"' else blanked(literal))
            bare.append(blanked(literal))
            i = j
        else:
            kept.append(c)
            bare.append(c)
            i += 1
    include = re.compile(r"^[ \t]*#[ \t]*include\b.*$", re.M)
    kept, bare = "".join(kept), "".join(bare)
    for m in include.finditer(text):
        kept = kept[:m.start()] + blanked(m.group()) + kept[m.end():]
        bare = bare[:m.start()] + blanked(m.group()) + bare[m.end():]
    return kept, bare


def arguments(code, start):
    """The arguments of the call whose "(" is at `start`, split at the commas
    of its own level."""
    depth, args, current = 0, [], []
    for c in code[start:]:
        if c in "([{":
            depth += 1
            if depth == 1:
                continue
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(current))
                return args
        elif c == "," and depth == 1:
            args.append("".join(current))
            current = []
            continue
        current.append(c)
    return args


def problems_in_file(path, shown):
    code, bare = code_of(path.read_text(encoding="utf-8", errors="replace"))
    found = []

    def line_of(at):
        return code.count("\n", 0, at) + 1

    for pattern, what in ALWAYS:
        for m in pattern.finditer(bare):
            found.append((line_of(m.start()), what))
    for call, index, writes, what in BY_ARGUMENT:
        for m in call.finditer(bare):
            args = arguments(code, m.end() - 1)
            looked_at = " ".join(args) if index is None else (args[index] if index < len(args) else "")
            if writes.search(looked_at):
                found.append((line_of(m.start()), what))
    return [f"{shown}:{line}: {what}: write through files/ (OutputFile, write_output) instead" for line, what in sorted(set(found))]


def problems_in(root):
    problems = []
    for folder in SCANNED:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root)
            if EXEMPT in relative.parents:
                continue
            problems += problems_in_file(path, relative)
    return problems


def self_test():
    files = {
        # The rule's own home may do anything.
        "src/files/output_file.cpp": 'int fd = ::open(p, O_WRONLY | O_CREAT);\nmkostemp(name, 0);\n',
        # Readers, and words in comments and strings, are no writers.
        "src/platform/reader.cpp": (
            '#include <fstream>\n'
            'std::ifstream in(path);\n'
            'FILE* f = std::fopen(path, "rb");\n'
            'int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);\n'
            '// std::ofstream out(path); fopen(p, "w");\n'
            '/* creat(p, 0644) */\n'
            'const char* text = "rename(a, b)";\n'
            'auto r = dos::open(name, dos::read_write);\n'
            'file.open(path);\n'
            'auto link = std::filesystem::read_symlink("/proc/self/exe");\n'
            'sf = sf_open_virtual(&io, SFM_WRITE, &info, this);\n'
        ),
        # Each a writer of its own.
        "src/host/stray.cpp": (
            'std::ofstream out(path, std::ios::binary);\n'
            'FILE* f = fopen(path.c_str(),\n'
            '                "wb");\n'
            'int fd = open(path, O_CREAT | O_WRONLY, 0644);\n'
            'png_init_io(png, f);\n'
        ),
        "tools/stray.cpp": (
            'SNDFILE* s = sf_open(name, SFM_WRITE, &info);\n'
            'std::filesystem::copy_file(a, b);\n'
            'std::filesystem::rename(partial, out);\n'
            'FILE* g = std::fopen(name, "a");\n'
        ),
        "packaging/stray.cpp": 'int t = mkstemp(name);\n',
        # Not read: the build tree's own writers.
        "content/draw.cpp": 'png_image_write_to_file(&png, path, 0, px, 0, map);\n',
    }
    expected = [
        "src/host/stray.cpp:1: a C++ file stream that writes",
        "src/host/stray.cpp:2: fopen() with a mode that writes",
        "src/host/stray.cpp:4: open() with a flag that writes",
        "src/host/stray.cpp:5: libpng writing to a FILE* of its own",
        "tools/stray.cpp:1: libsndfile opening a file to write",
        "tools/stray.cpp:2: a file made, copied or cut by the file system library",
        "tools/stray.cpp:3: a file moved or copied by hand",
        "tools/stray.cpp:4: fopen() with a mode that writes",
        "packaging/stray.cpp:1: a temporary file of its own",
    ]
    return planted_tree.self_test(files, problems_in, lambda root: expected,
                                  "the check names exactly the writers planted in its test tree")


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    problems = problems_in(Path(argv[1]))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("every file the code writes goes through src/files/")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
