#!/usr/bin/env python3
"""Writes the author's files for the look tests into a folder:

    look_files.py OUTDIR

  app.ico      16, 32 and 48 pixel 32-bit bitmaps and a 256 pixel PNG, each
               one solid colour (red, green, blue, yellow) so that a reader
               can tell which image it was given
  logo.bmp     92x302, 24-bit, dark teal with a white band
  logo.png     92x302 and logo@2x.png 184x604, two colours each
  broken.ico   an icon file whose only image lies beyond its end
"""
import struct
import sys
import zlib
from pathlib import Path

COLOURS = {16: (255, 0, 0), 32: (0, 255, 0), 48: (0, 0, 255), 256: (255, 255, 0)}


def png(width, height, pixel):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_dib(size, rgb):
    r, g, b = rgb
    colour = bytes([b, g, r, 255]) * (size * size)
    mask = bytes((size + 31) // 32 * 4 * size)
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0) + colour + mask


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def bmp24(width, height, pixel):
    stride = (width * 3 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(height)):
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))
        rows += row + bytes(stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) + header + rows


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    images = [(s, icon_dib(s, COLOURS[s])) for s in (16, 32, 48)]
    images.append((256, png(256, 256, lambda x, y: COLOURS[256] + (255,))))
    (out / "app.ico").write_bytes(ico(images))
    band = lambda x, y, s: (255, 255, 255) if 140 * s <= y < 160 * s else (24, 64, 72)
    (out / "logo.bmp").write_bytes(bmp24(92, 302, lambda x, y: band(x, y, 1)))
    (out / "logo.png").write_bytes(png(92, 302, lambda x, y: band(x, y, 1) + (255,)))
    (out / "logo@2x.png").write_bytes(png(184, 604, lambda x, y: band(x, y, 2) + (255,)))
    broken = bytearray(ico([(16, icon_dib(16, COLOURS[16]))]))
    struct.pack_into("<I", broken, 6 + 12, len(broken) + 100)
    (out / "broken.ico").write_bytes(bytes(broken))


if __name__ == "__main__":
    main()
