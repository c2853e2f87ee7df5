#!/usr/bin/env python3
"""Writes data/search/KanjiFolds.inc: the kanji of Windows Shift-JIS (code page 932) outside JIS X 0208,
each with the JIS X 0208 kanji that is its common form, for the name search to fold.

Reads Debian's Unicode data (package unicode-data). A kanji of the extension rows (NEC's
selection of IBM's kanji and IBM's own, lead bytes 0xED-0xEE and 0xFA-0xFC) folds to a JIS X 0208
kanji when Unihan links the two as variants of one character (kZVariant, kSemanticVariant,
kSpecializedSemanticVariant, kCompatibilityVariant) or Nelson's dictionary lists both under one
entry, and the two share their radical. Of several, those nearest in stroke count (within one
stroke of the nearest) are kept, the common kanji (JIS level 1) among them preferred, then the
nearest; a tie folds nothing.
Simplified and traditional Chinese forms are no glyph variants and are not used.
Besides these, the variants people and Japan Post write for one another in place names
(PLACE_VARIANTS), each folded to the form given after it.

    python3 scripts/make_kanji_folds.py            # writes the file
    python3 scripts/make_kanji_folds.py --check    # exit 1 if the file is not what it writes
"""
import bz2
import os
import sys
import unicodedata

from generated_file import source_path, write_or_check

UNIHAN = os.environ.get("UNIHAN_DIR", "/usr/share/unicode")
OUT = source_path("data", "search", "KanjiFolds.inc")
# Written for one another in place names: 鯵ヶ沢 and 鰺ヶ沢, 渕上 and 淵上, 渡邉 and 渡辺.
PLACE_VARIANTS = [("鯵", "鰺"), ("渕", "淵"), ("曾", "曽"), ("峯", "峰"), ("蔭", "陰"), ("嶋", "島"),
                  ("籠", "篭"), ("舘", "館"), ("冨", "富"), ("邉", "辺"), ("邊", "辺")]
LINKS = {"kZVariant", "kSemanticVariant", "kSpecializedSemanticVariant", "kCompatibilityVariant"}


def unihan(name):
    with bz2.open(os.path.join(UNIHAN, name), "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, key, value = line.rstrip("\n").split("\t")
            yield chr(int(code[2:], 16)), key, value


def in_jis0208(ch):
    try:
        b = ch.encode("cp932")
    except UnicodeEncodeError:
        return False
    return len(b) == 2 and 0x889F <= (b[0] << 8 | b[1]) <= 0xEAA4


def in_jis_level1(ch):
    b = ch.encode("cp932")
    return 0x889F <= (b[0] << 8 | b[1]) <= 0x9872


def extension_kanji():
    out = set()
    for lead in (0xED, 0xEE, 0xFA, 0xFB, 0xFC):
        for trail in range(0x40, 0xFD):
            try:
                ch = bytes([lead, trail]).decode("cp932")
            except UnicodeDecodeError:
                continue
            if unicodedata.category(ch) == "Lo":
                out.add(unicodedata.normalize("NFKC", ch))
    return sorted(c for c in out if not in_jis0208(c))


def main():
    links = {}
    for ch, key, value in unihan("Unihan_Variants.txt.bz2"):
        if key in LINKS:
            for v in value.split():
                links.setdefault(ch, set()).add(chr(int(v.split("<")[0][2:], 16)))
    nelson = {}
    radical = {}
    strokes = {}
    for name in ("Unihan_DictionaryIndices.txt.bz2", "Unihan_IRGSources.txt.bz2"):
        for ch, key, value in unihan(name):
            if key == "kNelson":
                for n in value.split():
                    nelson.setdefault(n, set()).add(ch)
            elif key == "kRSUnicode":
                rad, _, extra = value.split()[0].partition(".")
                radical[ch] = rad.rstrip("'")
                strokes[ch] = int(extra)
            elif key == "kTotalStrokes":
                strokes[ch] = int(value.split()[0])
    by_nelson = {}
    for chars in nelson.values():
        for ch in chars:
            by_nelson.setdefault(ch, set()).update(chars - {ch})

    folds = []
    for ch in extension_kanji():
        candidates = {t for t in links.get(ch, set()) | by_nelson.get(ch, set())
                      if in_jis0208(t) and radical.get(t) == radical.get(ch)}
        if not candidates:
            continue
        distance = {t: abs(strokes.get(t, 0) - strokes.get(ch, 0)) for t in candidates}
        candidates = {t for t in candidates if distance[t] <= min(distance.values()) + 1}
        common = {t for t in candidates if in_jis_level1(t)}
        if common:
            candidates = common
        best = min(distance[t] for t in candidates)
        nearest = [t for t in candidates if distance[t] == best]
        if len(nearest) == 1:
            folds.append((ch, nearest[0]))

    folded = {ch for ch, _ in folds}
    folds += [(ch, to) for ch, to in PLACE_VARIANTS if ch not in folded]
    folds.sort()
    lines = ["// Made by scripts/make_kanji_folds.py from Debian's Unicode data; do not edit.",
             "// Kanji of Windows Shift-JIS outside JIS X 0208 (after NFKC) and their common form,",
             "// and the variants written for one another in place names."]
    for ch, to in folds:
        lines.append(f"{{0x{ord(ch):04X}, 0x{ord(to):04X}}},  // {ch} {to}")
    return write_or_check(OUT, lines, "--check" in sys.argv)


if __name__ == "__main__":
    sys.exit(main())
