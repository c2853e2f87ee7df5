#!/usr/bin/env python3
"""Writes data/address/FormerNames.inc: the city names Japan Post's area list has retired whose
towns live on, with their codes, under another city (浜松市中区伝馬町 is 浜松市中央区伝馬町 since
the wards were redrawn on 2024-01-01), so that addresses written with the former name are placed.

Reads an older and a newer area list (ken_all.zip, Shift-JIS) and keeps, for each city of the
older list that the newer one no longer has, each town whose code the newer list gives to a town
of the same name in another city of the same prefecture: prefecture, former city, town (without
its brackets; empty for the city's default, kept only where one present city has it) and present
city. Japan Post's postal data may be
passed on freely; the table holds only these names.

    python3 scripts/make_former_names.py OLD.zip NEW.zip            # writes the file
    python3 scripts/make_former_names.py OLD.zip NEW.zip --check    # exit 1 if it differs,
                                                                    # 77 if a list is missing
"""
import csv
import io
import os
import sys
import zipfile

from generated_file import source_path, write_or_check

OUT = source_path("data", "address", "FormerNames.inc")
NOT_LISTED = "以下に掲載がない場合"


def records(path):
    with zipfile.ZipFile(path) as z:
        name = next(n for n in z.namelist() if n.upper().endswith(".CSV"))
        text = z.read(name).decode("cp932")
    for row in csv.reader(io.StringIO(text)):
        town = row[8]
        if town == NOT_LISTED or town.endswith("の次に番地がくる場合"):
            town = ""
        yield row[2], row[6], row[7], town.split("（")[0]


def main(args):
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if "--check" in args and not all(os.path.isfile(a) for a in args[:2]):
        print("skipped: the two area lists are not both there", file=sys.stderr)
        return 77
    old = list(records(args[0]))
    new = list(records(args[1]))
    present_cities = {(p, c) for _, p, c, _ in new}
    by_code = {}
    for code, p, c, t in new:
        by_code.setdefault(code, set()).add((p, c, t))
    rows = set()
    for code, p, c, t in old:
        if (p, c) in present_cities:
            continue
        for np, nc, nt in by_code.get(code, ()):
            if np == p and nt == t:
                rows.add((p, c, t, nc))
    # A default code is kept only where it names one present city.
    defaults = {}
    for p, c, t, nc in rows:
        if not t:
            defaults.setdefault((p, c), set()).add(nc)
    rows = {r for r in rows if r[2] or len(defaults[(r[0], r[1])]) == 1}
    lines = ["// Made by scripts/make_former_names.py from two of Japan Post's area lists; do not edit.",
             "// Prefecture, former city, town (empty: the city's default), present city."]
    for p, c, t, nc in sorted(rows):
        lines.append(f'{{"{p}", "{c}", "{t}", "{nc}"}},')
    return write_or_check(OUT, lines, "--check" in args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
