#!/usr/bin/env python3
"""The queries of `sorvinda-query batch` answered from dicts: the reference the batch
benchmark measures the query tool against, and whose answers it must give.

usage: batch_reference.py PROGRAM_FOLDER < queries > answers

Reads PROGRAM_FOLDER/data/JIGYOSYO.CSV whole, then answers each tab-separated query of stdin
with one JSON line. Like the national list, the list must hold each prefecture in one run.
"""
import csv
import json
import sys

NO_MATCH = "該当なし！"


def main():
    with open(sys.argv[1] + "/data/JIGYOSYO.CSV", encoding="cp932", newline="") as f:
        rows = list(csv.reader(f))

    cities = {}  # prefecture -> its cities, each once, in order of first appearance
    entries = {}  # (prefecture, city) -> its entries in list order
    codes = {}  # (prefecture, city, entry) -> the code of the first such office
    offices = {}  # code -> the offices carrying it, in list order
    for r in rows:
        prefecture, city, code = r[3], r[4], r[7]
        entry = r[5] + r[6] + "\u3000" + r[2]
        cities.setdefault(prefecture, {}).setdefault(city, None)
        entries.setdefault((prefecture, city), []).append(entry)
        codes.setdefault((prefecture, city, entry), code)
        offices.setdefault(code, []).append(prefecture + city + entry)

    out = []
    for line in sys.stdin:
        q = line.rstrip("\r\n").split("\t")
        verb = q[0]
        if verb == "code":
            result = "\r\n".join(offices.get(q[1], [])) or NO_MATCH
        elif verb == "cities":
            result = "".join(c + "\n" for c in cities.get(q[1], {}))
        elif verb == "entries":
            result = "".join(e + "\n" for e in entries.get((q[1], q[2]), []))
        elif verb == "find":
            result = codes.get((q[1], q[2], q[3]), NO_MATCH)
        else:
            continue
        out.append(json.dumps({"query": q, "result": result}, ensure_ascii=False) + "\n")
    sys.stdout.write("".join(out))


main()
