#!/usr/bin/env python3
"""Writes the NBT files the world and player tests read, with an encoder of
its own (struct, gzip, zlib), so the tests never check the reader against
the writer it ships with.

    nbt_fixtures.py OUT_DIR
"""
import gzip
import os
import struct
import sys
import zlib

END, BYTE, SHORT, INT, LONG, FLOAT, DOUBLE, BYTES, STRING, LIST, COMPOUND, INTS, LONGS = range(13)


def mutf8(text):
    out = bytearray()
    for unit in struct.unpack(">%dH" % (len(text.encode("utf-16-be")) // 2), text.encode("utf-16-be")):
        if unit != 0 and unit < 0x80:
            out.append(unit)
        elif unit < 0x800:
            out += bytes([0xC0 | (unit >> 6), 0x80 | (unit & 0x3F)])
        else:
            out += bytes([0xE0 | (unit >> 12), 0x80 | ((unit >> 6) & 0x3F), 0x80 | (unit & 0x3F)])
    return bytes(out)


def s(text):
    b = mutf8(text)
    return struct.pack(">H", len(b)) + b


class T:
    def __init__(self, tag, value, element=None):
        self.tag, self.value, self.element = tag, value, element


def payload(t):
    v = t.value
    if t.tag == BYTE: return struct.pack(">b", v)
    if t.tag == SHORT: return struct.pack(">h", v)
    if t.tag == INT: return struct.pack(">i", v)
    if t.tag == LONG: return struct.pack(">q", v)
    if t.tag == FLOAT: return struct.pack(">I", v) if isinstance(v, int) else struct.pack(">f", v)
    if t.tag == DOUBLE: return struct.pack(">d", v)
    if t.tag == STRING: return s(v)
    if t.tag == BYTES: return struct.pack(">i", len(v)) + bytes(v)
    if t.tag == INTS: return struct.pack(">i", len(v)) + b"".join(struct.pack(">i", x) for x in v)
    if t.tag == LONGS: return struct.pack(">i", len(v)) + b"".join(struct.pack(">q", x) for x in v)
    if t.tag == LIST:
        return bytes([t.element]) + struct.pack(">i", len(v)) + b"".join(payload(x) for x in v)
    if t.tag == COMPOUND:
        return b"".join(bytes([x.tag]) + s(k) + payload(x) for k, x in v) + b"\x00"
    raise ValueError(t.tag)


def document(entries):
    return bytes([COMPOUND]) + s("") + payload(T(COMPOUND, entries))


def C(*entries): return T(COMPOUND, list(entries))


def write(path, data, form="gzip"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if form == "gzip":
        data = gzip.compress(data, mtime=0)
    elif form == "zlib":
        data = zlib.compress(data)
    with open(path, "wb") as f:
        f.write(data)


def older_level():
    return document([("Data", C(
        ("LevelName", T(STRING, "Home \U0001F30D\x00end")),
        ("WorldGenSettings", C(("seed", T(LONG, 0)), ("bonus_chest", T(BYTE, 0)))),
        ("RandomSeed", T(LONG, -5)),
        ("Difficulty", T(BYTE, 2)),
        ("hardcore", T(BYTE, 0)),
        ("SpawnX", T(INT, 10)), ("SpawnY", T(INT, 64)), ("SpawnZ", T(INT, -20)),
        ("LastPlayed", T(LONG, 1700000000123)),
        # a NaN with a payload: its bits must come back as they were
        ("BorderWarningBlocks", T(FLOAT, 0x7FC12345)),
        ("BorderSize", T(DOUBLE, 59999968.0)),
        ("GameRules", C(("mobGriefing", T(STRING, "true")), ("keepInventory", T(STRING, "false")),
                        ("doDaylightCycle", T(STRING, "true")), ("Zeta", T(STRING, "1")))),
        ("Player", C(("Inventory", T(LIST, [], END)))),
    ))])


def newer_level():
    return document([("Data", C(
        ("LevelName", T(STRING, "New")),
        ("difficulty_settings", C(("difficulty", T(STRING, "hard")), ("locked", T(BYTE, 0)))),
        ("spawn", C(("pos", T(INTS, [1, 70, -3])), ("dimension", T(STRING, "minecraft:overworld")))),
        ("hardcore", T(BYTE, 1)),
        ("LastPlayed", T(LONG, 5)),
    ))])


def player():
    return document([
        ("Dimension", T(STRING, "minecraft:the_nether")),
        ("Pos", T(LIST, [T(DOUBLE, 1.5), T(DOUBLE, 64.0), T(DOUBLE, -3.25)], DOUBLE)),
        ("Health", T(SHORT, 20)),
        ("foodLevel", T(INT, 19)),
        ("XpLevel", T(INT, 7)),
        ("playerGameType", T(INT, 3)),
        ("Inventory", T(LIST, [
            C(("id", T(STRING, "minecraft:stone")), ("count", T(INT, 5)), ("Count", T(BYTE, 1)), ("Slot", T(BYTE, 0))),
            C(("id", T(STRING, "minecraft:dirt")), ("Count", T(BYTE, 3)), ("Slot", T(BYTE, 9))),
            C(("Count", T(BYTE, 1))),
        ], COMPOUND)),
    ])


def deep(levels):
    # compounds inside compounds, never closed
    return bytes([COMPOUND]) + s("") + (bytes([COMPOUND]) + s("a")) * levels


def huge_array():
    return bytes([COMPOUND]) + s("") + bytes([INTS]) + s("a") + struct.pack(">I", 2**31 - 1) + b"\x00" * 16


def gzip_bomb(path):
    # a byte array announcing 80 MiB, all of it there once inflated
    size = 80 * 1024 * 1024
    head = bytes([COMPOUND]) + s("") + bytes([BYTES]) + s("b") + struct.pack(">i", size)
    z = zlib.compressobj(1, zlib.DEFLATED, 31)
    chunk = b"\x00" * (1 << 20)
    out = [z.compress(head)]
    for _ in range(size >> 20):
        out.append(z.compress(chunk))
    out.append(z.flush())
    with open(path, "wb") as f:
        f.write(b"".join(out))


def main(out):
    for form in ("gzip", "zlib", "none"):
        write(f"{out}/older-{form}/level.dat", older_level(), form)
    write(f"{out}/newer/level.dat", newer_level())
    data = f"{out}/newer/dimensions/minecraft/overworld/data/minecraft"
    write(f"{data}/game_rules.dat", document([("data", C(
        ("keepInventory", T(BYTE, 0)), ("spawnRadius", T(INT, 10)), ("maxCommandChainLength", T(LONG, 65536)),
        ("motd", T(STRING, "hi")), ("ratio", T(FLOAT, 2.9))))]))
    write(f"{data}/world_gen_settings.dat", document([("data", C(("seed", T(LONG, 123))))]))
    write(f"{out}/player.dat", player())
    whole = older_level()
    write(f"{out}/hostile-truncated/level.dat", whole[: len(whole) // 2])
    write(f"{out}/hostile-deep/level.dat", deep(100000))
    write(f"{out}/hostile-huge/level.dat", huge_array())
    os.makedirs(f"{out}/hostile-bomb", exist_ok=True)
    gzip_bomb(f"{out}/hostile-bomb/level.dat")


if __name__ == "__main__":
    main(sys.argv[1])
