#!/usr/bin/env python3
"""Fails on any #include that points against the layers of scripts/layers.txt.

Reads every .h and .cpp file under the folders the table names, resolves each
quoted include to a file of the tree and checks that the including file's
entry allows the included file's entry. Also checks that each src/ folder's
target_link_libraries line names only folders its entry allows. Prints one
line per offence and exits 1 when there is any.

    python3 scripts/check-layers.py [ROOT]
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
LINK = re.compile(r"target_link_libraries\(\s*quillon_(\w+)\s+(?:PUBLIC|PRIVATE|INTERFACE)([^)]*)\)")
SOURCE_SUFFIXES = {".h", ".cpp"}


def read_table(path):
    """The entries in order, each with the entries it may include."""
    table = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if ":" not in line:
            sys.exit(f"{path}:{number}: expected 'ENTRY: ALLOWED...'")
        entry, allowed = line.split(":", 1)
        table[entry.strip()] = allowed.split()
    return table


def covers(name, path):
    """Whether table name `name` is `path` or a folder above it."""
    return path == name or path.startswith(name + "/")


def entry_of(table, path):
    """The longest entry that `path` (relative, with /) starts with."""
    best = None
    for entry in table:
        if covers(entry, path) and (best is None or len(entry) > len(best)):
            best = entry
    return best


def include_roots(root):
    """Folders that quoted includes are resolved against, after the
    including file's own folder, as the build's include paths set them."""
    return [root / "src", root, root / "gui", root / "tests" / "support"]


def resolve(root, source, name):
    """The included file, relative to root, or None for a file outside the
    tree (a generated or a system header)."""
    for base in [source.parent] + include_roots(root):
        candidate = (base / name).resolve()
        if candidate.is_file():
            try:
                return candidate.relative_to(root).as_posix()
            except ValueError:
                return None
    return None


def allowed(table, source_entry, target):
    """Whether a file of `source_entry` may include `target`, a path."""
    target_entry = entry_of(table, target)
    if target_entry is None or target_entry == source_entry:
        return True
    # An entry's own sub-entries belong to it (gui/screenshot is part of gui).
    if covers(source_entry, target_entry):
        return True
    return any(covers(name, target) for name in table[source_entry])


def check_includes(root, table):
    offences = []
    tops = sorted({entry.split("/", 1)[0] for entry in table})
    for top in tops:
        for source in sorted((root / top).rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            relative = source.relative_to(root).as_posix()
            if relative.startswith("build"):
                continue
            source_entry = entry_of(table, relative)
            if source_entry is None:
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                target = resolve(root, source, match.group(1))
                if target is None:
                    continue
                if allowed(table, source_entry, target):
                    continue
                target_entry = entry_of(table, target)
                line = text.count("\n", 0, match.start()) + 1
                offences.append(
                    f'{relative}:{line}: includes "{match.group(1)}" '
                    f"({target_entry}), which {source_entry} may not use")
    return offences


def check_links(root, table):
    offences = []
    for lists in sorted((root / "src").glob("*/CMakeLists.txt")):
        folder = lists.parent.relative_to(root).as_posix()
        if folder not in table:
            offences.append(f"{folder}: no entry in scripts/layers.txt")
            continue
        text = lists.read_text(encoding="utf-8")
        for match in LINK.finditer(text):
            for library in re.findall(r"\bquillon_(\w+)", match.group(2)):
                if library == "options":
                    continue
                target = f"src/{library}"
                if not allowed(table, folder, target):
                    offences.append(
                        f"{lists.relative_to(root).as_posix()}: links quillon_{library}, "
                        f"which {folder} may not use")
    return offences


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    table = read_table(root / "scripts" / "layers.txt")
    offences = check_includes(root, table) + check_links(root, table)
    for offence in offences:
        print(offence, file=sys.stderr)
    if offences:
        print(f"{len(offences)} offence(s) against scripts/layers.txt", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
