#!/usr/bin/env python3
"""Checks of an installer's module part for the product tests, written
independently of vak's own code:

    pe_check.py begins MODULE FILE   FILE begins with MODULE's bytes, the PE
                                     checksum field aside (an installer's
                                     holds the checksum of the whole file)
    pe_check.py whole FILE...        each FILE's checksum field holds the
                                     checksum of the whole file (not 0)
    pe_check.py agrees FILE...       each FILE's field is 0 or that checksum
    pe_check.py none FILE...         each FILE's field is 0

The checksum: the one's-complement sum of the file's 16-bit little-endian
words, the 4-byte field counted as zero, plus the file's length.
"""
import struct
import sys


def pe_checksum(data, field):
    total = 0
    for i in range(0, len(data), 2):
        if field <= i < field + 4:
            continue
        total += data[i] | (data[i + 1] << 8 if i + 1 < len(data) else 0)
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def field_of(data):
    return struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64


def stored(data):
    return struct.unpack_from("<I", data, field_of(data))[0]


def main():
    mode, names = sys.argv[1], sys.argv[2:]
    files = [open(n, "rb").read() for n in names]
    if mode == "begins":
        module, whole = files
        field = field_of(module)
        part = whole[:len(module)]
        ok = part[:field] == module[:field] and part[field + 4:] == module[field + 4:]
    else:
        checks = {
            "whole": lambda d: stored(d) != 0 and stored(d) == pe_checksum(d, field_of(d)),
            "agrees": lambda d: stored(d) in (0, pe_checksum(d, field_of(d))),
            "none": lambda d: stored(d) == 0,
        }
        ok = all(checks[mode](d) for d in files)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
