#!/usr/bin/env python3
"""Writes zip archives and DEFLATE streams for the cartridge tests.

    zipgen.py zip LAYOUT.json   LAYOUT: {"out": path, "trailing": n, "comment": n, "zipfile": false,
                                       "members": [{"name", "file", "method", "strategy",
                                                    "flags", "descriptor", "bad_crc",
                                                    "comp_delta", "crc"}]}
    zipgen.py deflate IN OUT STRATEGY    raw DEFLATE of a file (fixed, default, stored)
    zipgen.py digests LEN...             SHA-1, MD5 and CRC-32 of the generated test data
"""
import hashlib
import io
import json
import struct
import sys
import zipfile
import zlib


def pattern(n):
    # The same bytes as tests/cart/cart_fixtures.h pattern_bytes().
    return bytes(((i * 131) ^ (i >> 7) ^ 0x5A) & 0xFF for i in range(n))


def raw_deflate(data, strategy):
    if strategy == "stored":
        c = zlib.compressobj(0, zlib.DEFLATED, -15)
    elif strategy == "fixed":
        c = zlib.compressobj(9, zlib.DEFLATED, -15, 9, zlib.Z_FIXED)
    else:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek in, so it writes data descriptors."""

    def __init__(self):
        self.buf = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buf += b
        return len(b)


def write_with_zipfile(layout):
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w") as z:
        for m in layout["members"]:
            data = open(m["file"], "rb").read()
            info = zipfile.ZipInfo(m["name"], date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if m.get("method", 8) == 0 else zipfile.ZIP_DEFLATED
            with z.open(info, "w") as w:
                w.write(data)
    return bytes(sink.buf)


def write_custom(layout):
    out = bytearray()
    central = bytearray()
    count = 0
    for m in layout["members"]:
        data = open(m["file"], "rb").read() if "file" in m else b""
        name = m["name"].encode("utf-8")
        method = m.get("method", 0)
        if method == 8:
            comp = raw_deflate(data, m.get("strategy", "default"))
        else:
            comp = data
        crc = zlib.crc32(data) & 0xFFFFFFFF
        if m.get("bad_crc"):
            crc ^= 1
        if m.get("crc", -1) >= 0:
            crc = m["crc"]
        flags = m.get("flags", 0)
        desc = m.get("descriptor", False)
        if desc:
            flags |= 8
        comp_size = len(comp) + m.get("comp_delta", 0)
        size = len(data)
        offset = len(out)
        lcrc, lcomp, lsize = (0, 0, 0) if desc else (crc, comp_size, size)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0, lcrc, lcomp, lsize, len(name), 0)
        out += name + comp
        if desc:
            out += struct.pack("<IIII", 0x08074B50, crc, comp_size, size)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0, crc, comp_size, size,
                               len(name), 0, 0, 0, 0, 0, offset)
        central += name
        count += 1
    cd_off = len(out)
    out += central
    comment = b"c" * layout.get("comment", 0)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), cd_off, len(comment)) + comment
    out += b"\0" * layout.get("trailing", 0)
    return bytes(out)


def main():
    cmd = sys.argv[1]
    if cmd == "zip":
        layout = json.load(open(sys.argv[2]))
        data = write_with_zipfile(layout) if layout.get("zipfile") else write_custom(layout)
        open(layout["out"], "wb").write(data)
    elif cmd == "deflate":
        open(sys.argv[3], "wb").write(raw_deflate(open(sys.argv[2], "rb").read(), sys.argv[4]))
    elif cmd == "digests":
        for n in sys.argv[2:]:
            d = pattern(int(n))
            print(n, hashlib.sha1(d).hexdigest(), hashlib.md5(d).hexdigest(), "%08x" % (zlib.crc32(d) & 0xFFFFFFFF))


if __name__ == "__main__":
    main()
