#!/usr/bin/env python3
"""Writes code page 932's mapping as Windows converts it, as data and as a C++ table.

Usage: src/platform/posix/codepage/cp932/generate.py   (from anywhere; needs only Python 3)

Source: Python's cp932 codec, which is generated from Microsoft's mapping of the code page. It
decodes every byte and every pair exactly as Windows' MultiByteToWideChar does; where it has no
character for a pair, Windows has its default character. Its encoder differs from Windows'
WideCharToMultiByte (without best fit) in two ways, both put right here:
  - It writes six characters that no code of the page decodes to (U+00A2, U+00A3, U+00AC,
    U+2016, U+2212, U+301C); Windows writes "?".
  - A character of the IBM extensions that the NEC-selected rows (lead 0xED, 0xEE) repeat is
    written with the NEC-selected code; Windows writes the IBM code (lead 0xFA-0xFC).
So the writing direction is derived from the reading one: a character with one code is written
with it; of several, Windows writes the lowest code that is not in the NEC-selected rows (JIS X
0208 before NEC row 13, NEC row 13 before the IBM extensions). The script checks that Python's
encoder differs from that in the two ways above and no other, so a codec that changed is
noticed. The Windows test suite compares the data with Windows' own functions under Wine.

Outputs, beside this script and one folder up:
  cp932.txt         the mapping as data, one line per byte or pair (format in its header)
  ../Cp932Table.cpp the same as the C++ arrays that the converter reads
"""

import codecs
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE / "cp932.txt"
TABLE = HERE.parent / "Cp932Table.cpp"

LEAD_BYTES = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
NEC_SELECTED_LEADS = (0xED, 0xEE)
ENCODE_ONLY_IN_PYTHON = {0x00A2, 0x00A3, 0x00AC, 0x2016, 0x2212, 0x301C}

# Where the blocks of the page begin, for the data file's readers.
BLOCKS = [
    (0x00, "single bytes: ASCII, 0x80, 0xA0, half-width katakana, 0xFD-0xFF; lead bytes"),
    (0x8140, "JIS X 0208, rows 1-8"),
    (0x8740, "NEC row 13"),
    (0x889F, "JIS X 0208, rows 16-84"),
    (0xED40, "NEC-selected IBM extensions (read only: written with the IBM codes)"),
    (0xF040, "user-defined area, U+E000-U+E757"),
    (0xFA40, "IBM extensions"),
]


def decode(data):
    """The one character that the bytes are in Python's codec, or None."""
    try:
        text = codecs.decode(data, "cp932")
    except UnicodeDecodeError:
        return None
    if len(text) != 1:
        sys.exit(f"{data.hex()} decodes to {len(text)} characters")
    return ord(text)


def read_mapping():
    """Single bytes (None for a lead byte) and the assigned pairs, by code."""
    singles = []
    for byte in range(256):
        char = None if byte in LEAD_BYTES else decode(bytes([byte]))
        if byte not in LEAD_BYTES and char is None:
            sys.exit(f"single byte {byte:02X} has no character")
        singles.append(char)
    pairs = {}
    for lead in LEAD_BYTES:
        for trail in range(256):
            char = decode(bytes([lead, trail]))
            if char is not None:
                pairs[lead << 8 | trail] = char
    return singles, pairs


def written_codes(singles, pairs):
    """The code that Windows writes for each character that the page holds."""
    codes = {}
    for byte, char in enumerate(singles):
        if char is not None:
            codes.setdefault(char, []).append(byte)
    for code, char in pairs.items():
        codes.setdefault(char, []).append(code)
    written = {}
    for char, options in codes.items():
        preferred = [c for c in options if c >> 8 not in NEC_SELECTED_LEADS] or options
        written[char] = min(preferred)
    return written


def check_against_python_encoder(written):
    """Python's encoder must differ from Windows' writing only as the docstring says."""
    nec_to_ibm = 0
    for char in range(0x10000):
        if 0xD800 <= char < 0xE000:
            continue
        try:
            data = codecs.encode(chr(char), "cp932")
            python = int.from_bytes(data, "big")
        except UnicodeEncodeError:
            python = None
        windows = written.get(char)
        if python == windows:
            continue
        if windows is None and char in ENCODE_ONLY_IN_PYTHON:
            continue
        if python is not None and windows is not None and python >> 8 in NEC_SELECTED_LEADS \
                and 0xFA <= windows >> 8 <= 0xFC:
            nec_to_ibm += 1
            continue
        sys.exit(f"U+{char:04X}: Python writes {python}, Windows {windows}: unexpected")
    return nec_to_ibm


def write_data(singles, pairs, written):
    lines = [
        "# Code page 932 and Unicode as Windows converts them: MultiByteToWideChar (no flags)",
        "# and WideCharToMultiByte without best fit. Written by generate.py; do not edit.",
        "#",
        "# 0xXX    0xUUUU          single byte XX is U+UUUU, and U+UUUU is written as XX",
        "# 0xXX    LEAD            XX begins a pair with the byte after it, unless that is NUL",
        "# 0xXXXX  0xUUUU          the pair is U+UUUU, and U+UUUU is written as the pair",
        "# 0xXXXX  0xUUUU  ONEWAY  the pair is U+UUUU, which is written with another code",
        "#",
        "# A pair without a line, and a lead byte at the end or before NUL, read as U+30FB.",
        "# A character without a line is written as 0x3F (\"?\").",
    ]
    blocks = dict(BLOCKS)
    lines.append(f"# {blocks[0x00]}")
    for byte, char in enumerate(singles):
        lines.append(f"0x{byte:02X}\tLEAD" if char is None else f"0x{byte:02X}\t0x{char:04X}")
    starts = sorted(start for start in blocks if start > 0xFF)
    for code in sorted(pairs):
        while starts and code >= starts[0]:
            lines.append(f"# {blocks[starts.pop(0)]}")
        char = pairs[code]
        suffix = "" if written[char] == code else "\tONEWAY"
        lines.append(f"0x{code:04X}\t0x{char:04X}{suffix}")
    DATA.write_text("\n".join(lines) + "\n", encoding="ascii")


def c_rows(values, per_line=12):
    return [", ".join(values[i:i + per_line]) + "," for i in range(0, len(values), per_line)]


def write_table(singles, pairs, written):
    one_way = sorted(code for code, char in pairs.items() if written[char] != code)
    out = [
        "// Code page 932 as Windows converts it. Written by cp932/generate.py; do not edit.",
        '#include "platform/posix/codepage/Cp932Table.h"',
        "",
        "// clang-format off",
        "namespace velmora::platform::posix::cp932 {",
        "",
        "const char16_t kSingleByte[256] = {",
    ]
    out += ["    " + r for r in c_rows([f"0x{c or 0:04X}" for c in singles])]
    out += ["};", "", "const uint8_t kLeadRow[256] = {"]
    rows = [LEAD_BYTES.index(b) + 1 if b in LEAD_BYTES else 0 for b in range(256)]
    out += ["    " + r for r in c_rows([f"{r:2}" for r in rows], 16)]
    out += ["};", "", "const char16_t kPairs[kLeadCount][256] = {"]
    for lead in LEAD_BYTES:
        out.append(f"    // lead 0x{lead:02X}")
        out.append("    {")
        values = [f"0x{pairs.get(lead << 8 | t, 0):04X}" for t in range(256)]
        out += ["        " + r for r in c_rows(values)]
        out.append("    },")
    out += ["};", "", "namespace {", "constexpr uint16_t kOneWay[] = {"]
    out += ["    " + r for r in c_rows([f"0x{c:04X}" for c in one_way])]
    out += ["};", "}  // namespace", "", "const std::span<const uint16_t> kOneWayPairs(kOneWay);",
            "", "}  // namespace velmora::platform::posix::cp932", "// clang-format on", ""]
    TABLE.write_text("\n".join(out), encoding="ascii")
    return len(one_way)


def main():
    if len(LEAD_BYTES) != 60:
        sys.exit("Cp932Table.h has rows for 60 lead bytes")
    singles, pairs = read_mapping()
    written = written_codes(singles, pairs)
    nec_to_ibm = check_against_python_encoder(written)
    write_data(singles, pairs, written)
    one_way = write_table(singles, pairs, written)
    print(f"{len(pairs)} pairs, {one_way} of them read only; Python's encoder put right for "
          f"{nec_to_ibm} NEC-selected codes and {len(ENCODE_ONLY_IN_PYTHON)} encode-only "
          f"characters; wrote {DATA.name} and {TABLE.name}")


if __name__ == "__main__":
    main()
