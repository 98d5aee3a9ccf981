#!/usr/bin/env python3
"""Fails when the README's parameter table disagrees with the module.

Reads the table under "## Parameters" (columns Index, Name, Type, Default,
Group) and what `vexil info --json` reports, and compares them row by row:
index, name, type, default value (with a string's choices) and group. The
first row that disagrees is named, with both sides.

usage: readme_parameters.py VEXIL README.md
"""
import json
import math
import re
import subprocess
import sys

COLUMNS = ["Index", "Name", "Type", "Default", "Group"]


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def readme_rows(path):
    """The table's rows as dicts of its columns, in order."""
    lines = open(path, encoding="utf-8").read().splitlines()
    try:
        start = lines.index("## Parameters")
    except ValueError:
        sys.exit(f"{path}: no section \"## Parameters\"")
    table = []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if line.startswith("|"):
            table.append(cells(line))
        elif table:
            break
    if len(table) < 2 or table[0] != COLUMNS:
        sys.exit(f"{path}: the parameter table has the columns {table[0] if table else 'none'}, not {COLUMNS}")
    return [dict(zip(COLUMNS, row)) for row in table[2:]]


def module_rows(vexil):
    """The parameters that `vexil info --json` lists, by group, in order."""
    info = json.loads(subprocess.run([vexil, "info", "--json"], check=True, capture_output=True, text=True).stdout)
    rows = []
    for group in info["groups"]:
        for p in group["parameters"]:
            rows.append({"index": p["index"], "name": p["name"], "type": p["type"], "value": p["value"],
                         "choices": p["choices"], "group": group["name"]})
    return rows


def same_number(a, b):
    """Equal as numbers; float() also reads the strings JSON uses for nan and the infinities."""
    a, b = float(a), float(b)
    return a == b or (math.isnan(a) and math.isnan(b))


def quoted_list(text):
    return re.findall(r'"([^"]*)"', text)


def default_agrees(kind, text, value, choices):
    """Whether the README's Default cell says this value (and these choices)."""
    if kind == "bool":
        return text == ("true" if value else "false")
    if kind in ("int", "float"):
        try:
            return same_number(text, value) and (kind == "float" or text == str(value))
        except (TypeError, ValueError):
            return False
    if kind == "color":
        parts = [p.strip() for p in text.split(",")]
        try:
            return len(parts) == 3 and all(same_number(p, v) for p, v in zip(parts, value))
        except (TypeError, ValueError):
            return False
    if kind == "string":
        match = re.fullmatch(r'(?:"([^"]*)"|\(none\))(?:\s*\(choices (.*)\))?', text)
        if not match:
            return False
        said = match.group(1)
        said_choices = quoted_list(match.group(2)) if match.group(2) is not None else []
        return said == value and said_choices == choices
    return False


def shown(row):
    value = row["value"]
    if row["type"] == "string" and row["choices"]:
        return f"{json.dumps(value)} (choices {', '.join(json.dumps(c) for c in row['choices'])})"
    return json.dumps(value)


def first_disagreement(readme, module):
    for k in range(max(len(readme), len(module))):
        if k >= len(readme):
            m = module[k]
            return f"row {k}: the README has no row for parameter {m['index']} ({m['name']})"
        r = readme[k]
        label = f"row {k} ({r['Name']})"
        if k >= len(module):
            return f"{label}: vexil info --json lists no parameter there"
        m = module[k]
        checks = [
            ("Index", r["Index"] == str(m["index"]), str(m["index"])),
            ("Name", r["Name"] == m["name"], m["name"]),
            ("Type", r["Type"] == m["type"], m["type"]),
            ("Default", default_agrees(m["type"], r["Default"], m["value"], m["choices"]), shown(m)),
            ("Group", r["Group"] == m["group"], m["group"]),
        ]
        for column, agrees, truth in checks:
            if not agrees:
                return f"{label}: the README's {column} says {r[column]}, vexil info --json says {truth}"
    return None


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    vexil, readme = sys.argv[1], sys.argv[2]
    rows = readme_rows(readme)
    fault = first_disagreement(rows, module_rows(vexil))
    if fault:
        print(f"{readme}: {fault}")
        return 1
    print(f"{readme}: the parameter table agrees with vexil info --json ({len(rows)} rows)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
