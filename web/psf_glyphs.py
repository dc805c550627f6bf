#!/usr/bin/env python3
"""Turns PSF console fonts (8x16, with a Unicode table) into a C++ table of glyphs by code point.

Usage: psf_glyphs.py OUT.cpp FONT.psf.gz [MORE.psf.gz ...]
The first font that has a code point gives its glyph. Only the blocks a CP437 screen can hold are
kept (Latin, Greek, punctuation, arrows, maths, box drawing, blocks, shapes, symbols), so a large
fallback font adds only what the page can show.
"""
import gzip
import struct
import sys

KEPT = [(0x20, 0x3CF), (0x2000, 0x22FF), (0x2300, 0x23FF), (0x2500, 0x25FF), (0x2600, 0x266F)]


def kept(code):
    return any(low <= code <= high for low, high in KEPT)


def read_psf(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:2] == b"\x36\x04":  # PSF 1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        table, at, width = data[4 + count * height:], 0, 8
        codes = {}
        for index in range(count):
            while at + 2 <= len(table):
                (value,) = struct.unpack_from("<H", table, at)
                at += 2
                if value == 0xFFFF:
                    break
                if value != 0xFFFE:
                    codes.setdefault(value, index)
        return width, height, glyphs, codes
    magic, _, header, _, count, size, height, width = struct.unpack_from("<8I", data)
    if magic != 0x864AB572:
        sys.exit(f"{path}: not a PSF font")
    glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
    table = data[header + count * size:]
    codes, at = {}, 0
    for index in range(count):
        while at < len(table) and table[at] != 0xFF:
            if table[at] == 0xFE:  # a sequence follows: not a single code point
                while at < len(table) and table[at] != 0xFF:
                    at += 1
                break
            length = 1 if table[at] < 0x80 else 2 if table[at] < 0xE0 else 3 if table[at] < 0xF0 else 4
            codes.setdefault(ord(table[at:at + length].decode("utf-8")), index)
            at += length
        at += 1
    return width, height, glyphs, codes


def main():
    out, fonts = sys.argv[1], sys.argv[2:]
    chosen = {}
    for path in fonts:
        width, height, glyphs, codes = read_psf(path)
        if width != 8 or height != 16:
            sys.exit(f"{path}: {width}x{height}, not 8x16")
        for code, index in codes.items():
            if kept(code) and code not in chosen:
                chosen[code] = glyphs[index]
    lines = ["// Made by web/psf_glyphs.py from " + ", ".join(p.rsplit("/", 1)[-1] for p in fonts),
             '#include "console_font.h"', "", "namespace bulleteer::web {",
             "const FontGlyph kFontGlyphs[] = {"]
    for code in sorted(chosen):
        rows = ", ".join(f"0x{b:02X}" for b in chosen[code])
        lines.append(f"    {{0x{code:04X}, {{{rows}}}}},")
    lines += ["};", f"const int kFontGlyphCount = {len(chosen)};", "}  // namespace bulleteer::web", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
