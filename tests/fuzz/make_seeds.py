#!/usr/bin/env python3
"""Writes the starting corpora of the fuzz targets: make_seeds.py OUT_DIR."""
import os
import struct
import sys
import zlib


def raw(data, level=9, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return c.compress(data) + c.flush()


def zip_of(members, descriptor=False):
    out, central = bytearray(), bytearray()
    for name, data, method in members:
        comp = raw(data) if method == 8 else data
        crc = zlib.crc32(data) & 0xFFFFFFFF
        flags = 8 if descriptor else 0
        off = len(out)
        l = (0, 0, 0) if descriptor else (crc, len(comp), len(data))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0, *l, len(name), 0) + name + comp
        if descriptor:
            out += struct.pack("<IIII", 0x08074B50, crc, len(comp), len(data))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0, crc, len(comp),
                               len(data), len(name), 0, 0, 0, 0, 0, off) + name
    n = len(members)
    return bytes(out + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(central), len(out), 0))


def ines(prg16, chr8, f6=0, f7=0, fill=0):
    return b"NES\x1a" + bytes([prg16, chr8, f6, f7]) + bytes(8) + bytes([fill]) * (prg16 * 16384 + chr8 * 8192)


def main():
    root = sys.argv[1]
    text = b"VS. Quillrun " * 300
    seeds = {
        "ines": {
            "nrom.nes": ines(1, 1),
            "mmc6.nes": ines(2, 0, 0x40, 0x08)[:8] + b"\x10" + ines(2, 0)[9:],
            "game.zip": zip_of([(b"game.nes", ines(2, 1, 0x01), 8)]),
            "set.zip": zip_of([(b"c%d" % j, bytes(8192), 8) for j in range(6)]),
        },
        "zip": {
            "stored.zip": zip_of([(b"a.txt", text, 0), (b"b.bin", bytes(range(256)), 0)]),
            "deflated.zip": zip_of([(b"a.txt", text, 8)], descriptor=True),
            "set.zip": zip_of([(b"c0", bytes(8192), 8), (b"c1", b"\xff" * 8192, 8)] +
                              [(b"c%d" % j, bytes(8192), 0) for j in range(2, 6)]),
        },
        "inflate": {
            "fixed": struct.pack("<H", len(text)) + raw(text, 9, zlib.Z_FIXED),
            "dynamic": struct.pack("<H", len(text)) + raw(text),
            "stored": struct.pack("<H", 300) + raw(bytes(range(256)) + bytes(44), 0),
        },
    }
    for target, files in seeds.items():
        d = os.path.join(root, target)
        os.makedirs(d, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
