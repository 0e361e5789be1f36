#!/usr/bin/env python3
"""Checks docs/architecture.md against the tree, so it cannot go stale.

  check-docs.py ROOT

- The rooms table lists exactly the folders of src/services.
- The fuzz targets it names are exactly those of tests/fuzz/CMakeLists.txt,
  and the one it says scripts/fuzz.sh leaves out is the unlisted one.
- Every migration or derived script it names exists; the newest step it
  names is the newest file of src/db/migrations, and the user_version it
  gives is that step's number.
- Every path it names in backticks exists.
Each finding is printed as docs/architecture.md:LINE: what is wrong.
"""
import pathlib
import re
import sys

PATH_ROOTS = ("src/", "scripts/", "tests/", "ui/", "bench/", "cmake/", "tools/", "docs/")


def section(lines, title):
    """The (line number, text) pairs of the section headed `## title`."""
    out, inside = [], False
    for n, text in enumerate(lines, 1):
        if text.startswith("## "):
            inside = text[3:].strip() == title
            continue
        if inside:
            out.append((n, text))
    return out


def main(root):
    doc_path = root / "docs" / "architecture.md"
    lines = doc_path.read_text(encoding="utf-8").splitlines()
    problems = []

    def problem(n, what):
        problems.append(f"docs/architecture.md:{n}: {what}")

    # Rooms.
    rooms = {}
    for n, text in section(lines, "Rooms"):
        m = re.match(r"\|\s*`([a-z_]+)`\s*\|", text)
        if m:
            rooms[m.group(1)] = n
    folders = {p.name for p in (root / "src" / "services").iterdir() if p.is_dir()}
    if not rooms:
        problem(1, "no rooms table found under '## Rooms'")
    for name in sorted(folders - rooms.keys()):
        problem(1, f"the rooms table lacks src/services/{name}")
    for name in sorted(rooms.keys() - folders):
        problem(rooms[name], f"room `{name}` has no folder src/services/{name}")

    # Fuzz targets.
    cmake = (root / "tests" / "fuzz" / "CMakeLists.txt").read_text(encoding="utf-8")
    targets = dict(re.findall(r"^\s*corvanta_fuzz_target\((\w+)\s*(\w*)\)", cmake, re.M))
    named, unlisted_named, where = set(), set(), 1
    text = "\n".join(lines)
    m = re.search(r"The fuzz targets[^:]*:(.*?);(.*?)(?:\n- |\n\n)", text, re.S)
    if not m:
        problem(1, "no sentence 'The fuzz targets (...): ...;' found")
    else:
        where = text[: m.start()].count("\n") + 1
        named = set(re.findall(r"`(\w+)`", m.group(1)))
        unlisted_named = set(re.findall(r"runs all but `(\w+)`", m.group(2)))
    for name in sorted(set(targets) - named):
        problem(where, f"fuzz target `{name}` is not named")
    for name in sorted(named - set(targets)):
        problem(where, f"fuzz target `{name}` does not exist in tests/fuzz/CMakeLists.txt")
    unlisted = {t for t, flag in targets.items() if flag == "UNLISTED"}
    if targets and unlisted_named != unlisted:
        problem(where, f"scripts/fuzz.sh leaves out {sorted(unlisted)}, the page says {sorted(unlisted_named)}")

    # Migrations and derived scripts.
    migrations = sorted(p.name for p in (root / "src" / "db" / "migrations").glob("*.sql"))
    derived = {p.name for p in (root / "src" / "db" / "derived").glob("*.sql")}
    for n, line in enumerate(lines, 1):
        for name in re.findall(r"`(\d{3}_\w+\.sql)`", line):
            if name not in derived and name not in migrations:
                problem(n, f"`{name}` is neither a migration nor a derived script")
    newest = re.search(r"The newest step is\s+`(\d{3}_\w+\.sql)`", text)
    version = re.search(r"`user_version` is (\d+)", text)
    if not newest or not version:
        problem(1, "the newest migration and `user_version` are not stated")
    else:
        if newest.group(1) != migrations[-1]:
            problem(1, f"the newest step is {migrations[-1]}, the page says {newest.group(1)}")
        if int(version.group(1)) != int(migrations[-1][:3]):
            problem(1, f"user_version is {int(migrations[-1][:3])}, the page says {version.group(1)}")

    # Paths.
    for n, line in enumerate(lines, 1):
        for token in re.findall(r"`([^`\s]+)`", line):
            if not token.startswith(PATH_ROOTS) or re.search(r"[<>*{}…]|NNN", token):
                continue
            if not (root / token.rstrip("/")).exists():
                problem(n, f"`{token}` does not exist")

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
