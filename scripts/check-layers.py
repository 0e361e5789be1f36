#!/usr/bin/env python3
"""Fails when a file under src/ includes upward across the layers, when a
service folder includes a service folder it does not declare, or when
src/commands holds SQL.

    check-layers.py [SRC_DIR]

The layers, lowest first: core, models, db, services, commands, shell, app.
Inside services/, each folder is a domain: it includes its own files,
services/common and the neighbours DOMAIN_NEIGHBOURS gives it, nothing else.
Both forms of include are read, "..." and <...>: a <...> one is ours when
its first folder is a layer. A command family reads its arguments, calls
its services and shapes the reply; the statements it runs are the
services', so no string literal under src/commands holds a SQL statement.
Each finding is printed as FILE:LINE: what it found, and the rule it breaks.
"""
import pathlib
import re
import sys

LAYERS = ("core", "models", "db", "services", "commands", "shell", "app")

# What each layer may include from src/ (its own layer always).
ALLOWED = {
    "core": {"core"},
    "models": {"core", "models"},
    "db": {"core", "models", "db"},
    "services": {"core", "models", "db", "services"},
    "commands": set(LAYERS) - {"app", "shell"},
    "shell": set(LAYERS) - {"app"},
    "app": set(LAYERS),
}

# Narrower rules for folders inside a layer: (folder, headers it must not include, why).
FORBIDDEN_HEADERS = [
    ("services/ledger", {"models/payroll.hpp", "models/purchases.hpp"},
     "the ledger services know no payroll or purchase records"),
]

# The service folders and the other service folders each one includes,
# besides its own and services/common. services/common holds what every
# domain shares and includes no domain. A new folder, or a new neighbour,
# is added here on purpose.
DOMAIN_NEIGHBOURS = {
    "banking": {"net", "protection"},
    "budgets": set(),
    "collections": {"company", "document_money", "email", "ledger", "protection", "sales"},
    "common": set(),
    "company": set(),
    "data_import": {"company", "ledger", "purchases", "sales"},
    "document_money": set(),
    "documents": {"company", "sales"},
    "email": {"company", "documents", "net", "protection", "sales"},
    "inventory": set(),
    "ledger": set(),
    "mileage": set(),
    "net": set(),
    "payroll": {"company", "ledger", "payroll_tax"},
    "payroll_tax": set(),
    "protection": {"company"},
    "purchases": {"inventory", "ledger", "sales"},
    "reports": {"documents", "ledger", "purchases", "sales"},
    "sales": {"company", "document_money", "inventory", "ledger", "time_tracking"},
    "sales_tax": {"sales"},
    "time_tracking": set(),
    "tracking": set(),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')

# SQL by its keywords, which this tree writes in capitals: an English
# sentence ("Select an account from the list") is not SQL. SELECT needs its
# FROM or a function (changes(), last_insert_rowid()), unless it opens a
# literal the columns are appended to; the pieces of a statement built up
# from parts count too (" FROM payments WHERE ...", " AND t.amount >= ?5",
# "(?2 IS NULL OR ...)", " ORDER BY ...").
SQL_STATEMENT = re.compile("|".join((
    # Whole statements.
    r"\bSELECT\b.*?\bFROM\b",
    r"\bSELECT\s+(?:DISTINCT\s+)?(?:EXISTS\b|[a-z_]+\s*\(|[a-z_][\w.]*\s+AS\b)",
    r"\b(?:INSERT|REPLACE)\s+(?:OR\s+[A-Z]+\s+)?INTO\b",
    r"\bUPDATE\s+(?:OR\s+[A-Z]+\s+)?\w+(?:\s+AS\s+\w+)?\s+SET\b",
    r"\bDELETE\s+FROM\b",
    r"\b(?:CREATE|DROP|ALTER)\s+(?:TEMP\s+|TEMPORARY\s+|UNIQUE\s+)?(?:TABLE|INDEX|VIEW|TRIGGER)\b",
    r"\bPRAGMA\s+\w+",
    r"\bVACUUM\b",
    # The pieces of one.
    r"^\s*SELECT\s+(?:DISTINCT\s+)?$",
    r"^\s*FROM\s+[a-z_(]",
    r"\bFROM\s+[a-z_]\w*(?:\s+(?:AS\s+)?[a-z_]\w*)?\s+(?:WHERE|JOIN|LEFT|INNER|ORDER|GROUP)\b",
    r"\bJOIN\s+[a-z_]\w*(?:\s+[a-z_]\w*)?\s+ON\b",
    r"\bWHERE\s+\S.*?(?:[=<>]|\bIS\b|\bIN\b|\bLIKE\b|\bBETWEEN\b|\bEXISTS\b)",
    r"\b(?:AND|OR)\s+\(?[+a-z_][\w.]*\s*(?:[=<>]|\bIS\b|\bIN\b|\bLIKE\b)",
    r"\?\d+\s+IS\s+(?:NOT\s+)?NULL\b",
    r"[=<>]\s*\?|\bLIKE\s+\?|\bIN\s*\(\s*[?']|\bLIMIT\s+[?\d]",
    r"\b(?:ORDER|GROUP)\s+BY\b",
    r"\bCASE\s+WHEN\b",
)), re.DOTALL)
# The layer whose files hold no SQL.
NO_SQL_LAYER = "commands"
NO_SQL_RULE = "src/commands holds no SQL: the statement belongs in a service"


def shown_include(m):
    """The include as written: "name" or <name>."""
    return f'"{m.group(1)}"' if m.group(1) else f"<{m.group(2)}>"


def layer_rule(layer):
    allowed = [l for l in LAYERS if l in ALLOWED[layer]]
    return f"src/{layer} includes only {', '.join(allowed)}"


def domain_rule(domain):
    neighbours = sorted(DOMAIN_NEIGHBOURS[domain])
    if domain == "common":
        return "src/services/common includes no service folder"
    return (f"src/services/{domain} includes only services/{domain}, services/common"
            + "".join(f", services/{n}" for n in neighbours))


def domain_of(rel):
    """The service folder of a path under src/, or None outside src/services/."""
    parts = rel.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "services" else None


def target_of(src, path, name):
    """The include's path under src/, or None when it is not one of ours."""
    beside = path.parent / name
    if beside.is_file():
        return beside.resolve().relative_to(src.resolve()).as_posix()
    if name.split("/", 1)[0] in LAYERS:
        return name
    return None


def string_literals(text):
    """Each string literal of C++ source `text` as (line, contents), the
    literals only blanks or comments apart joined into one as the compiler
    joins them. Comments and character literals are skipped."""
    raw = re.compile(r'(?:u8|[uUL])?R"([^()\\\s]{0,16})\(')
    found = []  # [line, contents, offset of its start, offset just past it]
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif (m := raw.match(text, i)) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + m.group(1) + '"'
            end = text.find(close, m.end())
            end = n if end < 0 else end
            found.append([text.count("\n", 0, i) + 1, text[m.end():end], i, min(n, end + len(close))])
            i = found[-1][3]
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A ' after a digit or letter is a digit separator (1'000), not a literal.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                found.append([text.count("\n", 0, i) + 1, text[i + 1:j], i, j + 1])
            i = j + 1
        else:
            i += 1
    joined = []
    for literal in found:
        between = text[joined[-1][3]:literal[2]] if joined else None
        if between is not None and not re.sub(r"//[^\n]*|/\*.*?\*/|\s+", "", between, flags=re.DOTALL):
            joined[-1][1] += literal[1]
            joined[-1][3] = literal[3]
        else:
            joined.append(literal)
    return [(line, contents) for line, contents, _, _ in joined]


def sql_findings(rel, text):
    for number, piece in string_literals(text):
        m = SQL_STATEMENT.search(piece)
        if m:
            shown = " ".join(m.group(0).split())
            shown = shown if len(shown) <= 40 else shown[:37] + "..."
            yield f"src/{rel}:{number}: a string holds SQL (\"{shown}\"): {NO_SQL_RULE}"


def findings(src):
    for path in sorted(p for p in src.rglob("*") if p.suffix in (".hpp", ".cpp", ".h")):
        rel = path.relative_to(src).as_posix()
        layer = rel.split("/", 1)[0]
        if layer not in ALLOWED:
            continue
        domain = domain_of(rel)
        if domain is not None and domain not in DOMAIN_NEIGHBOURS:
            yield f"src/{rel}: src/services/{domain} is not in the domain table (DOMAIN_NEIGHBOURS)"
            continue
        text = path.read_text(encoding="utf-8")
        if layer == NO_SQL_LAYER:
            yield from sql_findings(rel, text)
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            # <...> is searched for on the include path only, never beside the file.
            name = m.group(1) or m.group(2)
            target = target_of(src, path, name) if m.group(1) else \
                (name if name.split("/", 1)[0] in LAYERS else None)
            if target is None:
                continue
            if target.split("/", 1)[0] not in ALLOWED[layer]:
                yield f"src/{rel}:{number}: includes {shown_include(m)}: {layer_rule(layer)}"
            used = domain_of(target)
            if domain is not None and used is not None and used != domain and used != "common" \
                    and used not in DOMAIN_NEIGHBOURS[domain]:
                yield f"src/{rel}:{number}: includes {shown_include(m)}: {domain_rule(domain)}"
            for folder, headers, why in FORBIDDEN_HEADERS:
                if rel.startswith(folder + "/") and target in headers:
                    yield f"src/{rel}:{number}: includes {shown_include(m)}: {why} (src/{folder} includes no {', '.join(sorted(headers))})"


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src")
    found = list(findings(src))
    for f in found:
        print(f)
    print(f"layer includes: {len(found)} finding(s) against the rules" if found
          else "layer includes: none upward, none outside a domain's table, no SQL in src/commands")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
