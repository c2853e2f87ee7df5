#!/usr/bin/env python3
"""The search over both lists done the plain way: every place's text normalised once (NFKC, the
bracketed company forms spelt out), then each query's terms looked for with `in`. The reference the search benchmark measures against.

usage: search_reference.py OFFICE_LIST AREA_LIST ROUNDS < queries

Prints, per query line, the number of hits and the mean time of one query in milliseconds
(tab-separated), the normalising at load left out.
"""
import csv
import re
import sys
import time
import unicodedata

SMALL = str.maketrans("ぁぃぅぇぉっゃゅょゎゕゖ", "あいうえおつやゆよわかけ")
PLACEHOLDER_NEXT = "の次に番地がくる場合"


COMPANY_FORMS = {"(株)": "株式会社", "(有)": "有限会社", "(名)": "合名会社", "(資)": "合資会社",
                 "(同)": "合同会社", "(財)": "財団法人", "(社)": "社団法人"}


def normalise(s):
    s = unicodedata.normalize("NFKC", s)
    for short, word in COMPANY_FORMS.items():
        s = s.replace(short, word)
    s = "".join(chr(ord(c) - 0x60) if "\u30a1" <= c <= "\u30f6" else c
                for c in s if not c.isspace())
    return s.translate(SMALL).lower()


def displayed(city, town, reading):
    if town == "以下に掲載がない場合":
        return "", ""
    if town.endswith(PLACEHOLDER_NEXT):
        x = town[: -len(PLACEHOLDER_NEXT)]
        if city.endswith(x):
            return "", ""
        return x, reading.removesuffix("ノツギニバンチガクルバアイ")
    if town.endswith("一円") and len(town) > 2 and city.endswith(town[:-2]):
        return "", ""
    return town, reading


def without_parentheses(s):
    return re.sub("（[^（）]*）", "", s)


def main():
    places = []  # (code, normalised text)
    city_readings, town_readings = {}, {}
    with open(sys.argv[2], encoding="utf-8", newline="") as f:
        for r in csv.reader(f):
            town, reading = displayed(r[7], r[8], r[5])
            places.append((r[2], normalise(r[6] + r[7] + town) + "\n" +
                           normalise(r[3] + r[4] + reading)))
            city_readings.setdefault(r[0], r[3] + r[4])
            town_readings.setdefault((r[0], without_parentheses(r[8])), []).append(
                without_parentheses(r[5]))
    with open(sys.argv[1], encoding="cp932", newline="") as f:
        for r in csv.reader(f):
            readings = [city_readings.get(r[0], "") + t
                        for t in town_readings.get((r[0], r[5]), [""])]
            places.append((r[7], "\n".join(normalise(x) for x in
                                           [r[2], r[1], r[3] + r[4] + r[5] + r[6]] + readings)))
    places.sort(key=lambda p: p[0])
    texts = [p[1] for p in places]
    codes = [p[0] for p in places]
    rounds = int(sys.argv[3])
    for line in sys.stdin:
        terms = [normalise(t) for t in line.split()]
        digits = [t.replace("-", "").replace("〒", "") for t in terms]
        prefixes = [d for d in digits if d.isdigit()]
        words = [t for t, d in zip(terms, digits) if not d.isdigit()]
        start = time.perf_counter()
        for _ in range(rounds):
            hits = range(len(texts))
            for p in prefixes:
                hits = [i for i in hits if codes[i].startswith(p)]
            for w in words:
                hits = [i for i in hits if w in texts[i]]
        ms = (time.perf_counter() - start) * 1000 / rounds
        print(f"{len(hits)}\t{ms:.3f}")


main()
