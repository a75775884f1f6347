#!/usr/bin/env python3
"""Writes the add-on's region summaries and colour maps for the map tests,
from a JSON description; kept apart from the decoder it feeds.

  mnm_writer.py region SPEC.json OUT.mnm
      SPEC: {"blocks": [...], "biomes": [...],
             "fill": [block, floor, biome, height, depth, light],
             "columns": [[x, z, block, floor, biome, height, depth, light], ...],
             "cut": bytes to drop from the end, "extra": bytes to add,
             "magic": "MNM2"}
  mnm_writer.py bomb OUT.mnm          a stream that inflates without end
  mnm_writer.py png W H R G B OUT.png  a one-colour RGB picture
"""
import gzip
import json
import struct
import sys
import zlib


def text(s):
    raw = s.encode("utf-8")
    return struct.pack(">H", len(raw)) + raw


def region(spec):
    out = bytearray(spec.get("magic", "MNM2").encode())
    out += struct.pack(">H", len(spec["blocks"]))
    for name in spec["blocks"]:
        out += text(name)
    out += struct.pack(">H", len(spec["biomes"]))
    for name in spec["biomes"]:
        out += text(name)
    fill = spec.get("fill", [0xFFFF, 0xFFFF, 0, 64, 0, 0])

    def record(block, floor, biome, height, depth, light):
        return struct.pack(">HHHhBB", block, floor, biome, height, depth, light)

    columns = bytearray(record(*fill) * (512 * 512))
    for x, z, *rest in spec.get("columns", []):
        at = ((z & 511) * 512 + (x & 511)) * 10
        columns[at:at + 10] = record(*rest)
    out += columns
    cut = spec.get("cut", 0)
    if cut:
        del out[-cut:]
    out += b"\0" * spec.get("extra", 0)
    return gzip.compress(bytes(out), 6)


def bomb():
    # 65,535 block names of 65,535 bytes each: gigabytes of name table
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    parts = [z.compress(b"MNM2" + struct.pack(">HH", 0xFFFF, 0xFFFF))]
    chunk = b"\xff" * (1 << 20)
    for _ in range(64):
        parts.append(z.compress(chunk))
    parts.append(z.flush())
    return b"".join(parts)


def png(w, h, r, g, b):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([r, g, b]) * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    kind = sys.argv[1]
    if kind == "region":
        with open(sys.argv[2]) as f:
            data = region(json.load(f))
        out = sys.argv[3]
    elif kind == "bomb":
        data, out = bomb(), sys.argv[2]
    else:
        w, h, r, g, b = map(int, sys.argv[2:7])
        data, out = png(w, h, r, g, b), sys.argv[7]
    with open(out, "wb") as f:
        f.write(data)


main()
