#!/usr/bin/env python3
"""Writes the fuzzer's seed inputs of realistic settings files into a folder.

  fuzz/make-seeds.py FOLDER          files of kilobytes (the everyday run)
  fuzz/make-seeds.py --large FOLDER  files of megabytes as well (the large-file run)

An input is what store_fuzzer.cpp reads: a mode byte (bit 0: code page 932, else UTF-8; bit 1:
the file read in small pieces), the file's length (two bytes, or 0xFFFF and three bytes), the
file, then calls: an operation byte, a section, a key and a value (each a length byte and its
bytes) and a buffer-size byte. The files are the launcher's own kind: one section per program
with its template, history and options, Japanese names in code page 932 and UTF-8, UTF-16LE with
its byte-order mark, CRLF, LF and CR breaks, long lines, many sections.
"""
import os
import random
import struct
import sys

PROGRAMS = ["メモ帳", "秀丸", "notepad", "gimp", "ペイント", "表計算", "C:\\Program Files\\エディタ\\edit.exe"]
FILES = ["議事録（確定）.txt", "予定表.xls", "ソース\\表示.cpp", "report 2024.doc",
         "C:\\Users\\山田\\Documents\\報告書.docx", "/home/u/ノート.md", "能力表.csv"]


def section_lines(rng, program, history):
    lines = ["[%s]" % program, "CommandLine=\"%s\" %%1" % program]
    for i in range(history):
        lines.append("FileNames%d=%s" % (i, rng.choice(FILES)))
    lines += ["MaxRecentFiles=%d" % rng.choice([0, 10, 30]), "ShortFileName=0", "UseCommand=1",
              "AutoClose=%d" % rng.randint(0, 1), "WindowSize=%d" % rng.randint(0, 2)]
    return lines


def text_of(rng, programs, history, long_line=0):
    lines = ["; 設定ファイル"]
    for n in range(programs):
        program = PROGRAMS[n % len(PROGRAMS)] + ("" if n < len(PROGRAMS) else str(n))
        lines += section_lines(rng, program, history)
        lines.append("")
    if long_line:
        lines.insert(3, "Note=" + ("長い行" * (long_line // 9 + 1))[: long_line // 3])
    return lines


def encode(lines, encoding, brk):
    text = brk.join(lines) + brk
    if encoding == "utf-16-le":
        return b"\xff\xfe" + text.encode("utf-16-le")
    if encoding == "utf-8-sig":
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    return text.encode(encoding)


def field(data):
    data = data[:255]
    return bytes([len(data)]) + data


def calls(rng, encoding):
    cp = "cp932" if encoding == "cp932" else "utf-8"
    out = b""
    for _ in range(12):
        op = rng.randrange(16)
        section = rng.choice(PROGRAMS + ["新規"]).encode(cp, "replace")
        key = rng.choice(["CommandLine", "FileNames0", "FileNames1", "WindowSize", "新キー"])
        value = rng.choice(FILES + ["1", " 0x10 ", "-7"]).encode(cp, "replace")
        out += bytes([op]) + field(section) + field(key.encode(cp)) + field(value)
        out += bytes([rng.randrange(10)])
    return out


def seed(rng, data, encoding, pieces):
    mode = (1 if encoding == "cp932" else 0) | (2 if pieces else 0) | (rng.randrange(64) << 2)
    if len(data) < 0xFFFF:
        length = struct.pack("<H", len(data))
    else:
        length = b"\xff\xff" + struct.pack("<I", len(data))[:3]
    return bytes([mode]) + length + data + calls(rng, encoding)


def main():
    args = sys.argv[1:]
    large = "--large" in args
    args = [a for a in args if a != "--large"]
    if len(args) != 1:
        sys.exit(__doc__)
    folder = args[0]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(24)
    shapes = [("cp932", "\r\n"), ("utf-8", "\r\n"), ("utf-8-sig", "\r\n"), ("utf-16-le", "\r\n"),
              ("cp932", "\n"), ("utf-8", "\r")]
    sizes = [(2, 3, 0), (6, 8, 0), (3, 2, 600), (40, 2, 0)]
    if large:
        sizes += [(20000, 3, 0), (2, 40000, 0), (3, 2, 3 << 20)]
    count = 0
    for encoding, brk in shapes:
        for programs, history, long_line in sizes:
            data = encode(text_of(rng, programs, history, long_line), encoding, brk)
            if len(data) > (16 << 20) - 1:
                continue
            for pieces in (False, True):
                name = "%s-%s-%d-%d-%d-%d" % (encoding, {"\r\n": "crlf", "\n": "lf", "\r": "cr"}[brk],
                                              programs, history, long_line, pieces)
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(seed(rng, data, encoding, pieces))
                count += 1
    print("%d seeds in %s" % (count, folder))


if __name__ == "__main__":
    main()
