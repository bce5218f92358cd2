#!/usr/bin/env python3
"""Independent computation of the password key derivation, for the expected
values in crypt_test.cpp.

Written from the description of the derivation, not from the C++ code:
the hasher with keepInput set is hashlib's SHA-1; with keepInput clear it
is a small SHA-1 of its own that keeps the message schedule in the 64
bytes of each block taken straight from the caller's buffer, leaving
W[64..79] there as little-endian words, exactly as the program's hasher
does. The pure-Python variant is slow (tens of seconds per password);
run it by hand when the expected values need to be regenerated:

    python3 tests/unit/crypt_kdf_reference.py
"""
import hashlib
import struct

PASSES = 0x40000


def rotl(x, n):
    return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF


class RewritingSha1:
    """SHA-1 whose block function rewrites the caller's blocks in place."""

    def __init__(self):
        self.h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
        self.count = 0  # bytes
        self.pending = bytearray()

    def copy(self):
        other = RewritingSha1()
        other.h = list(self.h)
        other.count = self.count
        other.pending = bytearray(self.pending)
        return other

    def block(self, buf, off):
        w = [struct.unpack_from(">I", buf, off + 4 * t)[0] for t in range(16)]
        full = list(w)
        for t in range(16, 80):
            full.append(rotl(full[t - 3] ^ full[t - 8] ^ full[t - 14] ^ full[t - 16], 1))
        a, b, c, d, e = self.h
        for t in range(80):
            if t < 20:
                f, k = (b & c) | (~b & d), 0x5A827999
            elif t < 40:
                f, k = b ^ c ^ d, 0x6ED9EBA1
            elif t < 60:
                f, k = (b & c) | (b & d) | (c & d), 0x8F1BBCDC
            else:
                f, k = b ^ c ^ d, 0xCA62C1D6
            a, b, c, d, e = (rotl(a, 5) + f + e + k + full[t]) & 0xFFFFFFFF, a, rotl(b, 30), c, d
        self.h = [(x + y) & 0xFFFFFFFF for x, y in zip(self.h, (a, b, c, d, e))]
        # The ring of sixteen schedule words ends holding W[64..79].
        for t in range(16):
            struct.pack_into("<I", buf, off + 4 * t, full[64 + t])

    def update(self, data):
        """data is a bytearray; whole blocks taken from it are rewritten."""
        self.count += len(data)
        i = 0
        if len(self.pending) + len(data) >= 64:
            i = 64 - len(self.pending)
            block = self.pending + data[:i]
            self.block(block, 0)
            while i + 64 <= len(data):
                self.block(data, i)
                i += 64
            self.pending = bytearray()
        self.pending += data[i:]

    def words(self):
        bits = self.count * 8
        tail = bytearray(b"\x80" + b"\x00" * ((55 - self.count) % 64) + struct.pack(">Q", bits))
        self.update(tail)  # padding never takes a block straight from caller data that matters
        return self.h


class PlainSha1:
    def __init__(self):
        self.h = hashlib.sha1()

    def copy(self):
        other = PlainSha1()
        other.h = self.h.copy()
        return other

    def update(self, data):
        self.h.update(bytes(data))

    def words(self):
        return list(struct.unpack(">5I", self.h.digest()))


def derive(password, salt, keep_input):
    """password: str (converted through Windows-1252 like the tests' ANSI code page)."""
    units = password.encode("cp1252").decode("cp1252")[:127]
    raw = bytearray(units.encode("utf-16-le"))
    if salt is not None:
        raw += salt
    hasher = PlainSha1() if keep_input else RewritingSha1()
    iv = bytearray(16)
    for i in range(PASSES):
        hasher.update(raw)
        hasher.update(bytearray([i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF]))
        if i % 0x4000 == 0:
            iv[i // 0x4000] = hasher.copy().words()[4] & 0xFF
    words = hasher.words()
    key = b"".join(struct.pack("<I", w) for w in words[:4])
    return key, bytes(iv)


CASES = [
    ("short", "pass word", bytes(range(1, 9))),
    ("shortNoSalt", "pass word", None),
    ("long", "A rather long password of 41 characters!", bytes([0xA5, 0x5A, 0, 0xFF, 1, 2, 3, 4])),
    ("longNoSalt", "A password of well over 32 characters \u00e9\u20ac", None),
]

# A 300-character password takes part with its first 127 characters only.
CUT_PASSWORD = "".join(chr(ord("a") + i % 26) for i in range(127))

if __name__ == "__main__":
    for name, password, salt in CASES:
        for keep in (True, False):
            key, iv = derive(password, salt, keep)
            print(f'{{"{name}", {str(keep).lower()}, "{key.hex()}", "{iv.hex()}"}},')
    key, iv = derive(CUT_PASSWORD, bytes(range(1, 9)), True)
    print(f'cut at 127: "{key.hex()}", "{iv.hex()}"')
