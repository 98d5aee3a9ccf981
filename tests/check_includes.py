#!/usr/bin/env python3
"""Fails when a folder of the project includes a folder it must not reach.

The folders depend in one direction: core and plugin on nothing, noise on core
at most, objects on core, textures on noise, core and plugin, the module on all
of those, host on plugin. Tests and benchmarks may include anything. No two
folders include each other, and plugin/ holds headers only.
"""
import pathlib
import re
import sys

ALLOWED = {
    "core": set(),
    "plugin": set(),
    "noise": {"core"},
    "objects": {"core"},
    "textures": {"noise", "core", "plugin"},
    "module": {"plugin", "core", "noise", "textures", "objects"},
    "host": {"plugin"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCES = ("*.h", "*.hpp", "*.cpp", "*.cc")


def edges(root):
    """(from folder, to folder, file) for every quoted include that crosses folders."""
    folders = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith((".", "build"))}
    for folder in sorted(folders):
        for pattern in SOURCES:
            for path in sorted((root / folder).rglob(pattern)):
                for target in INCLUDE.findall(path.read_text(errors="replace")):
                    head = target.split("/", 1)[0]
                    if "/" in target and head in folders and head != folder:
                        yield folder, head, path.relative_to(root)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults = []
    reaches = {}
    for source, target, path in edges(root):
        reaches.setdefault(source, {}).setdefault(target, path)
        if source in ALLOWED and target not in ALLOWED[source]:
            faults.append(f"{path}: {source}/ must not include {target}/")
    for source, targets in sorted(reaches.items()):
        for target, path in sorted(targets.items()):
            if source < target and source in reaches.get(target, {}):
                back = reaches[target][source]
                faults.append(f"{source}/ and {target}/ include each other ({path}, {back})")
    for path in sorted((root / "plugin").rglob("*")):
        if path.is_file() and path.suffix not in (".h", ".txt"):
            faults.append(f"{path.relative_to(root)}: plugin/ holds the interface headers only")
    for fault in faults:
        print(fault)
    print(f"include directions: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
