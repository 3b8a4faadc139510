#!/usr/bin/env python3
"""The include check of the embedded backend's layers.

Reads the layer list of cloud/ from docs/architecture.md (the fenced block
marked ```cloud-layers: one layer a line, its files
first, `name.{h,cpp}` for a header and its source, several files of one layer
separated by ", "; a line starting with blanks continues the description of
the layer above) and fails when:

- a file of cloud/ includes a file of cloud/ on its own line or a later one
  (only its own header is allowed on its line);
- a file of cloud/ or common/ includes anything of the host or the tools
  (src/main, tools/, ui_store/, ...); common/ may include only common/;
- a file of cloud/ is missing from the list, or the list names a file that
  does not exist.

    tools/check_layers.py [REPO_ROOT]

Prints one line per fault ("file:line: why") and exits 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FENCE = "```cloud-layers\n"
SOURCE_SUFFIXES = (".h", ".cpp")
# Folders of the host and the tools, whatever include path reaches them.
HOST_DIRS = ("src/main", "tools", "ui_store", "art", "bench", "tests")


def expand(entry):
    """'database.{h,cpp}' -> ['database.h', 'database.cpp']; 'errors.h' -> itself."""
    m = re.fullmatch(r"([\w.-]+)\.\{([\w,]+)\}", entry)
    if m:
        return [f"{m.group(1)}.{ext}" for ext in m.group(2).split(",")]
    return [entry]


def read_layers(root):
    """{file name: layer index} from the architecture document, or raises ValueError."""
    path = os.path.join(root, "docs", "architecture.md")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find(FENCE)
    end = text.find("```", start + len(FENCE)) if start >= 0 else -1
    if end < 0:
        raise ValueError(f"{path}: no layer list (a fenced block marked cloud-layers)")
    layers = {}
    index = 0
    for line in text[start + len(FENCE):end].splitlines():
        if not line.strip() or line[0].isspace():
            continue
        files = re.split(r"\s{2,}", line.strip())[0]
        for entry in (e.strip() for e in re.split(r",(?![^{]*\})", files)):
            for name in expand(entry):
                if name in layers:
                    raise ValueError(f"{path}: {name} is listed twice")
                layers[name] = index
        index += 1
    if not layers:
        raise ValueError(f"{path}: the layer list is empty")
    return layers


def sources(folder):
    if not os.path.isdir(folder):
        return []
    return sorted(n for n in os.listdir(folder) if n.endswith(SOURCE_SUFFIXES))


def stem(name):
    return os.path.splitext(name)[0]


def host_file(root, including_dir, target):
    """The host or tools file an include names, relative to the root, or None."""
    for base in (root, os.path.join(root, "src", "main"), including_dir):
        candidate = os.path.normpath(os.path.join(base, target))
        rel = os.path.relpath(candidate, root)
        if os.path.isfile(candidate) and rel.startswith(HOST_DIRS):
            return rel
    return None


def check(root):
    faults = []
    try:
        layers = read_layers(root)
    except (OSError, ValueError) as e:
        return [str(e)]
    cloud_dir = os.path.join(root, "cloud")
    present = sources(cloud_dir)
    for name in present:
        if name not in layers:
            faults.append(f"cloud/{name}: not in the layer list of docs/architecture.md")
    for name in sorted(set(layers) - set(present)):
        faults.append(f"docs/architecture.md: lists cloud/{name}, which does not exist")

    for folder in ("cloud", "common"):
        for name in sources(os.path.join(root, folder)):
            rel = f"{folder}/{name}"
            with open(os.path.join(root, folder, name), encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            for number, line in enumerate(lines, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(2)
                where = f"{rel}:{number}"
                if target.startswith("common/"):
                    continue
                if target.startswith("cloud/"):
                    if folder == "common":
                        faults.append(f"{where}: common/ includes {target}; shared code uses nothing above it")
                        continue
                    included = target[len("cloud/"):]
                    if included not in layers or name not in layers:
                        continue  # reported above
                    own = stem(included) == stem(name)
                    if layers[included] > layers[name] or (layers[included] == layers[name] and not own):
                        faults.append(f"{where}: includes {target}, which is not above cloud/{name} "
                                      "in the layer list of docs/architecture.md")
                    continue
                host = host_file(root, os.path.join(root, folder), target)
                if host:
                    faults.append(f"{where}: includes {target} ({host}); {folder}/ uses nothing of the host "
                                  "or the tools")
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = check(root)
    for f in faults:
        print(f)
    if faults:
        print(f"layer check: {len(faults)} fault(s)")
        return 1
    print("layer check: every include goes down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
