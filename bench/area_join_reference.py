#!/usr/bin/env python3
"""Japan Post's area list in its Shift-JIS form, joined and written in the UTF-8 form: the
reference the import benchmark measures the area reader against.

usage: area_join_reference.py KEN_ALL_ZIP > utf_ken_all.csv
"""
import csv
import io
import re
import sys
import unicodedata
import zipfile

HALF_WIDTH = re.compile("[\uff61-\uff9f]+")


def reading(s):
    s = HALF_WIDTH.sub(lambda m: unicodedata.normalize("NFKC", m.group(0)), s)
    s = "".join(chr(ord(c) + 0xFEE0) if "!" <= c <= "~" else ("\u3000" if c == " " else c)
                for c in s)
    return s


def stored(s):
    return s.replace("\uff5e", "\u301c").replace("\uff0d", "\u2212")


def main():
    with zipfile.ZipFile(sys.argv[1]) as z:
        name = next(n for n in z.namelist() if n.lower().endswith(".csv"))
        text = z.read(name).decode("cp932")
    out = []
    pending = None
    last_reading = None

    def finish(r):
        r = [stored(x) for x in r]
        for i in (3, 4, 5):
            r[i] = stored(reading(r[i]))
        out.append(r[0] + "," + ",".join('"%s"' % x for x in r[1:9]) + "," + ",".join(r[9:]))

    for r in csv.reader(io.StringIO(text, newline="")):
        if pending is not None:
            if (r[2], r[6], r[7]) != (pending[2], pending[6], pending[7]):
                sys.exit("a split record is still open")
            pending[8] += r[8]
            if r[5] != last_reading:
                pending[5] += r[5]
            last_reading = r[5]
            if pending[8].count("（") <= pending[8].count("）"):
                finish(pending)
                pending = None
            continue
        if r[8].count("（") > r[8].count("）"):
            pending, last_reading = list(r), r[5]
            continue
        finish(r)
    if pending is not None:
        sys.exit("a split record is still open at the end")
    sys.stdout.buffer.write(("\r\n".join(out) + "\r\n").encode("utf-8"))


main()
