#!/usr/bin/env python3
"""Fails when a file of vek-host includes a header of a layer above its own.

vek-host's sources lie in one folder per layer, lowest first: sys, io, run, batch, cli. A file
may include the headers of its own layer and of the layers below it; a layer's library links
only those below it, and this check keeps the includes to the same rule. It also refuses a file
outside the layers' folders and an include of vek-host that names no layer.
"""

import pathlib
import re
import sys

LAYERS = ("sys", "io", "run", "batch", "cli")
INCLUDE = re.compile(r'^\s*#\s*include\s*"host/vek-host/([^"]*)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")
# Files of the folder itself, beside the layers.
FOLDER_FILES = {"CMakeLists.txt", "README.md"}


def layer_of_include(target):
    head, _, rest = target.partition("/")
    return head if rest and head in LAYERS else None


def faults_of_file(path, layer):
    faults = []
    text = path.read_text(encoding="utf-8")
    for match in INCLUDE.finditer(text):
        target = match.group(1)
        line = text.count("\n", 0, match.start()) + 1
        included = layer_of_include(target)
        where = f"{path.parent.name}/{path.name}:{line}"
        if included is None:
            faults.append(f"{where}: includes host/vek-host/{target}, which lies in no layer")
        elif LAYERS.index(included) > LAYERS.index(layer):
            faults.append(f"{where}: includes host/vek-host/{target}, a header of the "
                          f"{included} layer, above {layer}")
    return faults


def faults_of_tree(root):
    faults = []
    for entry in sorted(root.iterdir()):
        if entry.is_dir() and entry.name in LAYERS:
            for path in sorted(entry.rglob("*")):
                if path.is_file() and path.suffix in SOURCE_SUFFIXES:
                    faults.extend(faults_of_file(path, entry.name))
                elif path.is_file() and path.name != "CMakeLists.txt":
                    faults.append(f"{entry.name}/{path.name}: not a source file of the layer")
        elif entry.name not in FOLDER_FILES:
            faults.append(f"{entry.name}: lies outside the layers ({', '.join(LAYERS)})")
    return faults


def main():
    if len(sys.argv) != 2:
        print("usage: layering_test.py VEK_HOST_SOURCE_DIR", file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    missing = [layer for layer in LAYERS if not (root / layer).is_dir()]
    if missing:
        print(f"layering: no folder for the layers {', '.join(missing)} in {root}",
              file=sys.stderr)
        return 1
    faults = faults_of_tree(root)
    for fault in faults:
        print(f"layering: {fault}", file=sys.stderr)
    if faults:
        counted = "1 fault" if len(faults) == 1 else f"{len(faults)} faults"
        print(f"layering: {counted}; the layers, lowest first: {' <- '.join(LAYERS)}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
