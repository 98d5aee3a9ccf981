#!/usr/bin/env python3
"""Fails when a folder of the project includes a folder it must not reach.

The folders depend in one direction: core and plugin on nothing, noise on core
at most, objects on core, textures on noise, core and plugin, the module on all
of those, the loader (host/) on plugin. The tool's layers (tool/*) sit above
the loader: base on nothing, image files on base and plugin (never the loader
or a layer above), settings on the loader, render on settings and image files,
the farm and the preview on render, the command line on all of them. The
Python package (python/) sits beside the command line, above render: of the
preview it reaches only the parameter hints (FILES_ONLY), and never the
command line or the server. Tests, benchmarks and fuzz targets may include
anything. No two folders include each other, every folder of the tool has a
row here, and plugin/ holds headers only. Of the tool and the Python package,
the image files alone include libpng, OpenEXR and Imath, and the colour
conversions (tool/color, on the image files) alone OpenColorIO.
"""
import pathlib
import re
import sys

_TOOL_BELOW_RENDER = {"tool/render", "tool/settings", "tool/image", "tool/base", "host", "plugin"}
ALLOWED = {
    "core": set(),
    "plugin": set(),
    "noise": {"core"},
    "objects": {"core"},
    "textures": {"noise", "core", "plugin"},
    "module": {"plugin", "core", "noise", "textures", "objects"},
    "host": {"plugin"},
    "tool/base": set(),
    "tool/image": {"tool/base", "plugin"},
    "tool/settings": {"tool/base", "host", "plugin"},
    "tool/render": {"tool/settings", "tool/image", "tool/base", "host", "plugin"},
    "tool/farm": _TOOL_BELOW_RENDER,
    "tool/serve": _TOOL_BELOW_RENDER,
    "tool/color": {"tool/image", "tool/base", "plugin"},
    "tool/cli": {"tool/serve", "tool/farm", "tool/color"} | _TOOL_BELOW_RENDER,
    "python": {"tool/serve"} | _TOOL_BELOW_RENDER,
}
# Edges that a folder may make to only some files of another: the Python
# package offers the preview page's hints for each parameter, and nothing
# else of the preview server.
FILES_ONLY = {
    ("python", "tool/serve"): {"tool/serve/ParameterHints.h"},
}
# Folders whose every subfolder is a node of its own, with a row above.
LAYERED = ("tool",)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.MULTILINE)
# The image libraries, the folders where nothing else may include them, and
# the one folder of those that does.
IMAGE_LIBRARIES = re.compile(r"^(png\.h|pngconf\.h|OpenEXR/|Imath/|Iex|Imf|Imath)")
IMAGE_GUARDED = ("tool", "python")
IMAGE_FOLDER = "tool/image"
# OpenColorIO, and the one folder that includes it.
COLOUR_LIBRARY = re.compile(r"^OpenColorIO/")
COLOUR_FOLDER = "tool/color"
SOURCES = ("*.h", "*.hpp", "*.cpp", "*.cc")


def node_of(relative):
    """The folder (a row of ALLOWED, or a top-level folder) that a path inside the tree belongs to."""
    parts = pathlib.PurePosixPath(relative).parts
    if parts and parts[0] in LAYERED and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0] if parts else ""


def edges(root):
    """(from folder, to folder, file, header) for every quoted include that crosses folders."""
    tops = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith((".", "build"))}
    for top in sorted(tops):
        for pattern in SOURCES:
            for path in sorted((root / top).rglob(pattern)):
                relative = path.relative_to(root)
                if "node_modules" in relative.parts:
                    continue
                source = node_of(relative.as_posix())
                for target in INCLUDE.findall(path.read_text(errors="replace")):
                    if "/" not in target or target.split("/", 1)[0] not in tops:
                        continue
                    head = node_of(target)
                    if head != source:
                        yield source, head, relative, target


def guarded_includes(root, library, folder):
    """(file, header) for every include of library by the tool or the package outside folder."""
    for pattern in SOURCES:
        for path in sorted(p for top in IMAGE_GUARDED for p in (root / top).rglob(pattern)):
            relative = path.relative_to(root)
            if node_of(relative.as_posix()) == folder:
                continue
            for header in SYSTEM_INCLUDE.findall(path.read_text(errors="replace")):
                if library.match(header):
                    yield relative, header


def unlisted(root):
    """Folders of the layered trees that hold sources but have no row."""
    for top in LAYERED:
        for pattern in SOURCES:
            for path in sorted((root / top).rglob(pattern)):
                node = node_of(path.relative_to(root).as_posix())
                if node not in ALLOWED:
                    yield node, path.relative_to(root)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults = []
    reaches = {}
    for source, target, path, header in edges(root):
        reaches.setdefault(source, {}).setdefault(target, path)
        if source in ALLOWED and target not in ALLOWED[source]:
            faults.append(f"{path}: {source}/ must not include {target}/")
        elif header not in FILES_ONLY.get((source, target), {header}):
            faults.append(f"{path}: {source}/ may include only {', '.join(sorted(FILES_ONLY[(source, target)]))} of {target}/")
    for source, targets in sorted(reaches.items()):
        for target, path in sorted(targets.items()):
            if source < target and source in reaches.get(target, {}):
                back = reaches[target][source]
                faults.append(f"{source}/ and {target}/ include each other ({path}, {back})")
    for path, header in guarded_includes(root, IMAGE_LIBRARIES, IMAGE_FOLDER):
        faults.append(f"{path}: includes <{header}>; only {IMAGE_FOLDER}/ includes the image libraries")
    for path, header in guarded_includes(root, COLOUR_LIBRARY, COLOUR_FOLDER):
        faults.append(f"{path}: includes <{header}>; only {COLOUR_FOLDER}/ includes OpenColorIO")
    for node, path in sorted(dict(unlisted(root)).items()):
        faults.append(f"{path}: {node}/ has no row of allowed directions")
    for path in sorted((root / "plugin").rglob("*")):
        if path.is_file() and path.suffix not in (".h", ".txt"):
            faults.append(f"{path.relative_to(root)}: plugin/ holds the interface headers only")
    for fault in faults:
        print(fault)
    print(f"include directions: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
