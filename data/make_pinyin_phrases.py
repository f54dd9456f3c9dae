#!/usr/bin/env python3
"""Writes the pinyin phrase table (a C++ source) from a Rime pinyin dictionary; the build runs it.

Source: the dictionary pinyin_simp.dict.yaml of the Rime input method's "pinyin_simp" schema, as Debian's
package rime-data-pinyin-simp installs it (/usr/share/rime-data/pinyin_simp.dict.yaml; Apache License 2.0,
derived from the Android Pinyin IME's dictionary). See data/README.md.

    python3 data/make_pinyin_phrases.py --dictionary /usr/share/rime-data/pinyin_simp.dict.yaml \
        --output build/src/tools/pinyin_phrases.cpp

The dictionary's entries are lines "text<TAB>reading<TAB>weight" after the line "...", the reading one
syllable per character, separated by spaces. Kept: entries of two or more characters, every one of them a
Chinese character of GB2312 (the characters the converter has a reading for), with a syllable of letters for
each character. u with diaeresis is written v as in the character table (lue and nue become lve and nve).
Of several readings of one phrase the one with the highest weight is kept (the first on a tie).

The output: the phrases sorted by their GB2312 bytes, each with its reading, in one text blob with offsets,
and the length in characters of the longest phrase. The output is deterministic.
"""

import argparse
import os
import sys

FIRST_LEAD, LAST_LEAD = 0xB0, 0xF7
FIRST_TRAIL, LAST_TRAIL = 0xA1, 0xFE


def gb2312_bytes(text):
    """The GB2312 bytes of text when every character is a Chinese character of GB2312 levels 1 and 2."""
    out = bytearray()
    for char in text:
        try:
            code = char.encode("gb2312")
        except UnicodeEncodeError:
            return None
        if len(code) != 2 or not (FIRST_LEAD <= code[0] <= LAST_LEAD and FIRST_TRAIL <= code[1] <= LAST_TRAIL):
            return None
        out += code
    return bytes(out)


def normalise_syllable(syllable):
    syllable = syllable.strip().lower()
    if syllable in ("lue", "nue"):
        syllable = syllable[0] + "ve"
    return syllable


def read_phrases(path):
    phrases = {}  # GB2312 bytes -> (weight, order, reading)
    in_body = False
    order = 0
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not in_body:
                in_body = line == "..."
                continue
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) < 2:
                continue
            text, reading = fields[0], fields[1]
            try:
                weight = float(fields[2]) if len(fields) > 2 and fields[2] else 0.0
            except ValueError:
                weight = 0.0
            if len(text) < 2:
                continue
            key = gb2312_bytes(text)
            if key is None:
                continue
            syllables = [normalise_syllable(s) for s in reading.split(" ") if s.strip()]
            if len(syllables) != len(text) or not all(s.isascii() and s.isalpha() for s in syllables):
                continue
            order += 1
            candidate = (weight, -order, " ".join(syllables))
            if key not in phrases or candidate > phrases[key]:
                phrases[key] = candidate
    if not in_body:
        sys.exit(f"{path}: no dictionary body (no line '...')")
    return {key: value[2] for key, value in phrases.items()}


def c_literal(data):
    """data (bytes) as the body of a C string literal, octal escapes only where needed."""
    out = []
    previous_escaped = False
    for b in data:
        c = chr(b)
        if 0x20 <= b < 0x7F and c not in "\\\"?" and not (previous_escaped and c in "01234567"):
            out.append(c)
            previous_escaped = False
        else:
            out.append("\\%03o" % b)
            previous_escaped = True
    return "".join(out)


def render(phrases, source):
    keys = sorted(phrases)
    blob = bytearray()
    entries = []
    longest = 0
    for key in keys:
        reading = phrases[key].encode("ascii")
        entries.append((len(blob), len(key), len(blob) + len(key), len(reading)))
        blob += key + reading
        longest = max(longest, len(key) // 2)
    lines = [
        "// Generated at build time by data/make_pinyin_phrases.py from " + os.path.basename(source) + "; do not edit.",
        "// Chinese phrases (GB2312 bytes, sorted) and their readings, one syllable per character.",
        '#include "tools/pinyin_phrases.h"',
        "",
        "namespace kc::tools {",
        "",
        "namespace {",
        "",
        "// clang-format off",
        "constexpr char kBlob[] =",
    ]
    chunk = 96
    for start in range(0, len(blob), chunk):
        lines.append('    "' + c_literal(blob[start:start + chunk]) + '"')
    lines[-1] += ";"
    lines.append("")
    lines.append("constexpr PinyinPhrase kPhrases[] = {")
    for key_at, key_length, reading_at, reading_length in entries:
        lines.append("    {%d, %d, %d, %d}," % (key_at, key_length, reading_at, reading_length))
    lines.append("};")
    lines.append("// clang-format on")
    lines.append("")
    lines.append("} // namespace")
    lines.append("")
    lines.append("std::span<const PinyinPhrase> PinyinPhrases()")
    lines.append("{")
    lines.append("    return kPhrases;")
    lines.append("}")
    lines.append("")
    lines.append("std::string_view PinyinPhraseText()")
    lines.append("{")
    lines.append("    return {kBlob, sizeof kBlob - 1};")
    lines.append("}")
    lines.append("")
    lines.append("int PinyinPhraseMostChars()")
    lines.append("{")
    lines.append("    return %d;" % longest)
    lines.append("}")
    lines.append("")
    lines.append("} // namespace kc::tools")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dictionary", default="/usr/share/rime-data/pinyin_simp.dict.yaml")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    if not os.path.isfile(args.dictionary):
        sys.exit(
            f"{args.dictionary}: the pinyin dictionary is missing; install Debian's rime-data-pinyin-simp "
            "(scripts/install-deps.sh does)"
        )
    phrases = read_phrases(args.dictionary)
    if len(phrases) < 10000:
        sys.exit(f"{args.dictionary}: only {len(phrases)} phrases; not the dictionary expected")
    text = render(phrases, args.dictionary)
    temporary = args.output + ".tmp"
    with open(temporary, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(temporary, args.output)
    print(f"{args.output}: {len(phrases)} phrases")


if __name__ == "__main__":
    main()
