#!/usr/bin/env python3
"""Fails when a file under src/ includes upward across the layers, or when a
service folder includes a service folder it does not declare.

    check-layers.py [SRC_DIR]

The layers, lowest first: core, models, db, services, commands, shell, app.
Inside services/, each folder is a domain: it includes its own files,
services/common and the neighbours DOMAIN_NEIGHBOURS gives it, nothing else.
Each finding is printed as FILE:LINE: the include, and the rule it breaks.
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
    "collections": {"company", "email", "ledger", "protection", "sales"},
    "common": set(),
    "company": set(),
    "data_import": {"ledger", "purchases", "sales"},
    "documents": {"company"},
    "email": {"company", "net", "protection", "sales"},
    "ledger": set(),
    "mileage": set(),
    "net": set(),
    "payroll": {"company", "ledger", "payroll_tax"},
    "payroll_tax": set(),
    "protection": {"company"},
    "purchases": {"ledger", "sales"},
    "reports": {"documents", "ledger", "purchases", "sales"},
    "sales": {"company", "ledger", "time_tracking"},
    "sales_tax": {"sales"},
    "time_tracking": set(),
    "tracking": set(),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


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
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = target_of(src, path, m.group(1))
            if target is None:
                continue
            if target.split("/", 1)[0] not in ALLOWED[layer]:
                yield f"src/{rel}:{number}: includes \"{m.group(1)}\": {layer_rule(layer)}"
            used = domain_of(target)
            if domain is not None and used is not None and used != domain and used != "common" \
                    and used not in DOMAIN_NEIGHBOURS[domain]:
                yield f"src/{rel}:{number}: includes \"{m.group(1)}\": {domain_rule(domain)}"
            for folder, headers, why in FORBIDDEN_HEADERS:
                if rel.startswith(folder + "/") and target in headers:
                    yield f"src/{rel}:{number}: includes \"{m.group(1)}\": {why} (src/{folder} includes no {', '.join(sorted(headers))})"


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src")
    found = list(findings(src))
    for f in found:
        print(f)
    print(f"layer includes: {len(found)} include(s) against the rules" if found
          else "layer includes: none upward, none outside a domain's table")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
