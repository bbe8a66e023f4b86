#!/usr/bin/env python3
"""Checks that each folder's library uses only what the libraries of the
layers below it define: the link-time side of check_layers.py.

Usage: check_links.py LAYER...
Each LAYER is one argument of FOLDER=LIBRARY words (the static library built
of src/FOLDER), from the bottom layer up. A symbol a library needs that a
library of its own layer or of one above defines (strong definitions only:
inline functions and templates are weak in every library that uses them) is
printed with both libraries; the exit status is 1 if there is any. Symbols
none of our libraries define (the C++ library, fmt, libpng, ...) are not
looked at.
"""
import subprocess
import sys

from check_layers import report


def symbols(library, *options):
    out = subprocess.run(["nm", "--format=posix", *options, library], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        # "name type [value size]"; member headers ("lib.a[x.o]:") have no type.
        if len(fields) >= 2 and not fields[0].endswith(":"):
            yield fields[0], fields[1]


def main(argv):
    layers = [[word.split("=", 1) for word in layer.split()] for layer in argv[1:]]
    layer_of, defined_by = {}, {}
    for number, layer in enumerate(layers):
        for folder, library in layer:
            layer_of[folder] = number
            for name, kind in symbols(library, "--defined-only"):
                if kind in "TDBR":
                    defined_by.setdefault(name, folder)
    problems = []
    for layer in layers:
        for folder, library in layer:
            needed = sorted({name for name, kind in symbols(library, "--undefined-only") if kind == "U"})
            for name in needed:
                owner = defined_by.get(name)
                if owner is not None and owner != folder and layer_of[owner] >= layer_of[folder]:
                    demangled = subprocess.run(["c++filt", name], check=True, capture_output=True, text=True).stdout.strip()
                    problems.append(f"melovra_{folder} uses {demangled}, defined in melovra_{owner} (not a layer below)")
    return report(problems, f"{len(layer_of)} libraries, each uses only the layers below it")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
