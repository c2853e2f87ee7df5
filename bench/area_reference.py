#!/usr/bin/env python3
"""`area` queries of `sorvinda-query batch` answered from a dict: the reference the area batch
benchmark measures the query tool against, and whose answers it must give.

usage: area_reference.py PROGRAM_FOLDER < queries > answers

Reads PROGRAM_FOLDER/data/utf_ken_all.csv (the joined list, UTF-8) whole, then answers each
`area<TAB>CODE` line of stdin with one JSON line.
"""
import csv
import json
import sys

NO_MATCH = "該当なし！"


def main():
    with open(sys.argv[1] + "/data/utf_ken_all.csv", encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    areas = {}  # code -> its records' lines, in list order
    for r in rows:
        areas.setdefault(r[2], []).append("\t".join((r[2], r[6], r[7], r[8], r[5])))
    out = []
    for line in sys.stdin:
        q = line.rstrip("\r\n").split("\t")
        if q[0] != "area":
            continue
        result = "\r\n".join(areas.get(q[1], [])) or NO_MATCH
        out.append(json.dumps({"query": q, "result": result}, ensure_ascii=False) + "\n")
    sys.stdout.write("".join(out))


main()
