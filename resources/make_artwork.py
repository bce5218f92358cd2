#!/usr/bin/env python3
"""Draws the module's artwork: the logo bitmap (resource 101) and the
program icon (resource 100); and the sample artwork of the README's
walkthrough (an author's icon and logo, docs/walkthrough/).

The logo is a 16-colour image drawn from simple shapes (a dithered blue
gradient, an isometric box, an arrow and a small pixel font), so the file
stays small. The icon holds 16, 32, 48 and 256 pixel images in 32-bit
colour with alpha: the shapes are drawn at 4 or 8 times the size and each
pixel takes the average colour and the covered fraction of its block as
alpha, which gives smooth edges at every size. The 16 to 48 pixel images
are bitmaps (every Windows version reads them), the 256 pixel image is PNG
compressed, as Windows expects for that size. Everything is reproducible
from this script alone (Python's own zlib for the PNG). Run it after
changing the drawing and commit the outputs:

    python3 resources/make_artwork.py resources/ docs/walkthrough/
"""
import struct
import sys
import zlib
from pathlib import Path

PALETTE = [
    (0, 0, 0),        # 0 black
    (14, 28, 58),     # 1 night blue
    (20, 42, 86),     # 2 navy
    (28, 62, 120),    # 3 deep blue
    (38, 88, 156),    # 4 blue
    (60, 124, 192),   # 5 light blue
    (150, 196, 232),  # 6 pale blue
    (255, 255, 255),  # 7 white
    (252, 214, 128),  # 8 box top
    (230, 164, 64),   # 9 box left face
    (184, 118, 36),   # 10 box right face
    (92, 56, 20),     # 11 box outline
    (96, 208, 128),   # 12 arrow
    (36, 132, 72),    # 13 arrow outline
    (192, 192, 192),  # 14 grey
    (200, 224, 244),  # 15 text
]

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]

# 5x7 glyphs of the letters used, one string per row.
FONT = {
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


class Canvas:
    def __init__(self, width, height, fill=0):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]
        self.opaque = [[True] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour
            self.opaque[y][x] = True

    def polygon(self, points, colour):
        """Fills a convex or concave polygon by the even-odd rule at pixel centres."""
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.height, int(max(ys)) + 1)):
            cy = y + 0.5
            crossings = []
            for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
                if (y1 <= cy < y2) or (y2 <= cy < y1):
                    crossings.append(x1 + (cy - y1) * (x2 - x1) / (y2 - y1))
            crossings.sort()
            for a, b in zip(crossings[::2], crossings[1::2]):
                for x in range(max(0, int(a + 0.5)), min(self.width, int(b + 0.5))):
                    self.put(x, y, colour)

    def outline(self, points, colour, width=1):
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            steps = int(max(abs(x2 - x1), abs(y2 - y1))) + 1
            for i in range(steps + 1):
                t = i / steps
                x, y = int(x1 + (x2 - x1) * t), int(y1 + (y2 - y1) * t)
                for dy in range(width):
                    for dx in range(width):
                        self.put(x + dx - width // 2, y + dy - width // 2, colour)

    def text(self, x, y, string, scale, colour, shadow=None):
        for layer, (dx, dy, c) in enumerate(((1, 1, shadow), (0, 0, colour))):
            if c is None:
                continue
            cx = x
            for ch in string:
                for row, bits in enumerate(FONT[ch]):
                    for col, bit in enumerate(bits):
                        if bit == "#":
                            for sy in range(scale):
                                for sx in range(scale):
                                    self.put(cx + col * scale + sx + dx, y + row * scale + sy + dy, c)
                cx += 6 * scale


def draw_box(canvas, cx, top, size, with_arrow=True, line=1):
    """An open-looking isometric box with a green arrow pointing out of it."""
    s = size
    h = s / 2 if line > 1 else s // 2
    top_face = [(cx, top), (cx + s, top + h), (cx, top + 2 * h), (cx - s, top + h)]
    left_face = [(cx - s, top + h), (cx, top + 2 * h), (cx, top + 2 * h + s), (cx - s, top + h + s)]
    right_face = [(cx, top + 2 * h), (cx + s, top + h), (cx + s, top + h + s), (cx, top + 2 * h + s)]
    canvas.polygon(left_face, 9)
    canvas.polygon(right_face, 10)
    canvas.polygon(top_face, 8)
    for face in (top_face, left_face, right_face):
        canvas.outline(face, 11, line)
    if with_arrow:
        w = max(2, s / 4 if line > 1 else s // 4)
        head = max(4, s / 2 if line > 1 else s // 2)
        base = top + h
        tip = top - s
        arrow = [(cx - w, base), (cx - w, tip + head), (cx - 2 * w - 1, tip + head),
                 (cx, tip), (cx + 2 * w + 1, tip + head), (cx + w, tip + head), (cx + w, base)]
        canvas.polygon(arrow, 12)
        canvas.outline(arrow, 13, line)


def gradient(canvas):
    levels = [1, 2, 3, 4, 5]
    for y in range(canvas.height):
        t = y / (canvas.height - 1) * (len(levels) - 1)
        for x in range(canvas.width):
            base = int(t)
            frac = t - base
            step = 1 if frac * 16 > BAYER4[y % 4][x % 4] + 0.5 else 0
            canvas.pixels[y][x] = levels[min(base + step, len(levels) - 1)]


def draw_logo():
    c = Canvas(92, 302)
    gradient(c)
    # Faint diagonal light streaks for depth.
    for x0 in range(-300, 92, 23):
        for y in range(302):
            x = x0 + y // 2
            if 0 <= x < 92 and (y // 2) % 3 == 0 and c.pixels[y][x] < 5:
                c.pixels[y][x] += 1
    c.text(11, 24, "QUOVEX", 2, 15, shadow=1)
    c.text(29, 46, "SFX", 2, 6, shadow=1)
    # A thin rule under the name.
    for x in range(11, 81):
        c.put(x, 66, 6)
    draw_box(c, 46, 170, 28)
    # Small pale dots like stars above the box.
    for x, y in ((18, 100), (70, 92), (60, 118), (24, 136), (76, 150), (14, 260), (80, 280)):
        c.put(x, y, 6)
        c.put(x + 1, y, 7)
    return c


def transparent_canvas(size):
    c = Canvas(size, size)
    c.opaque = [[False] * size for _ in range(size)]
    return c


def draw_icon_shapes(c, unit):
    """The module's icon on a canvas of 32 units: the box with its arrow."""
    draw_box(c, 16 * unit, 11 * unit, 10 * unit, line=max(1, round(unit * 1.2)))


def render_icon(draw, size, palette):
    """RGBA rows of one icon image: drawn at 4 or 8 times the size, then
    each pixel is the mean colour of the covered part of its block, and the
    covered fraction is its alpha."""
    ss = 4 if size >= 128 else 8
    c = transparent_canvas(size * ss)
    draw(c, size * ss / 32)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = n = 0
            for sy in range(y * ss, y * ss + ss):
                line, opaque = c.pixels[sy], c.opaque[sy]
                for sx in range(x * ss, x * ss + ss):
                    if opaque[sx]:
                        pr, pg, pb = palette[line[sx]]
                        r += pr
                        g += pg
                        b += pb
                        n += 1
            if n:
                row.append((r // n, g // n, b // n, (255 * n + ss * ss // 2) // (ss * ss)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png_bytes(rows):
    """An 8-bit RGBA PNG, no filtering, zlib level 9."""
    h, w = len(rows), len(rows[0])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_dib_bytes(rows):
    """A 32-bit icon bitmap: header (twice the height), BGRA rows bottom
    up, then the 1-bit mask (set where fully transparent)."""
    h, w = len(rows), len(rows[0])
    colour = b"".join(bytes(v for (r, g, b, a) in row for v in (b, g, r, a)) for row in reversed(rows))
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray((w + 31) // 32 * 4)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + bytes(mask)


def write_icon_file(path, draw, palette, sizes=(16, 32, 48, 256)):
    images = []
    for size in sizes:
        rows = render_icon(draw, size, palette)
        images.append((size, png_bytes(rows) if size >= 256 else icon_dib_bytes(rows)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    Path(path).write_bytes(directory + data)


# ---------------------------------------------------------------------------
# The walkthrough's sample artwork: "My App" by an author, in warm colours,
# so that the screenshots show plainly that the installer is the author's.
# ---------------------------------------------------------------------------

SAMPLE_PALETTE = [
    (40, 16, 52),     # 0 deep plum
    (72, 24, 80),     # 1 plum
    (112, 32, 96),    # 2 wine
    (160, 48, 96),    # 3 raspberry
    (208, 80, 80),    # 4 coral
    (236, 128, 64),   # 5 orange
    (248, 184, 72),   # 6 amber
    (255, 255, 255),  # 7 white
    (255, 236, 200),  # 8 cream
    (120, 200, 180),  # 9 mint
    (48, 120, 120),   # 10 teal
    (24, 64, 72),     # 11 dark teal
    (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]


def circle(cx, cy, r, n=64):
    import math
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def draw_sample_icon_shapes(c, unit):
    """A coral disc with a mint leaf: the sample author's product icon."""
    c.polygon(circle(16 * unit, 16 * unit, 15 * unit), 3)
    c.polygon(circle(16 * unit, 16 * unit, 13 * unit), 4)
    leaf = [(9 * unit, 23 * unit), (12 * unit, 11 * unit), (23 * unit, 8 * unit), (20 * unit, 20 * unit)]
    c.polygon(leaf, 9)
    c.outline(leaf, 10, max(1, round(unit)))
    c.outline([(10 * unit, 22 * unit), (22 * unit, 9 * unit)], 10, max(1, round(unit)))


def draw_sample_logo(scale):
    """The sample logo, 92x302 pixels times `scale`: a warm gradient,
    the product's name and its leaf emblem."""
    w, h = 92 * scale, 302 * scale
    c = Canvas(w, h)
    levels = [0, 1, 2, 3, 4, 5]
    for y in range(h):
        t = y / (h - 1) * (len(levels) - 1)
        for x in range(w):
            base = int(t)
            step = 1 if (t - base) * 16 > BAYER4[(y // scale) % 4][(x // scale) % 4] + 0.5 else 0
            c.pixels[y][x] = levels[min(base + step, len(levels) - 1)]
    c.text(16 * scale, 28 * scale, "MY", 3 * scale, 8, shadow=0)
    c.text(10 * scale, 58 * scale, "APP", 3 * scale, 8, shadow=0)
    for x in range(10 * scale, 82 * scale):
        for t in range(scale):
            c.put(x, 86 * scale + t, 6)
    emblem = transparent_canvas(w)
    draw_sample_icon_shapes(emblem, w / 32 * 0.8)
    top = 150 * scale
    for y in range(w):
        for x in range(w):
            if emblem.opaque[y][x]:
                c.put(x + int(w * 0.1), y + top, emblem.pixels[y][x])
    return c


def pack4(row):
    out = bytearray()
    for i in range(0, len(row), 2):
        hi = row[i]
        lo = row[i + 1] if i + 1 < len(row) else 0
        out.append((hi << 4) | lo)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def palette_bytes(palette=PALETTE):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_size, 2835, 2835, 16, 0)


def write_bmp(canvas, path):
    rows = b"".join(pack4(canvas.pixels[y]) for y in reversed(range(canvas.height)))
    header = info_header(canvas.width, canvas.height, len(rows)) + palette_bytes()
    offset = 14 + len(header)
    data = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + header + rows
    Path(path).write_bytes(data)


def canvas_png(canvas, palette):
    return png_bytes([[palette[p] + (255,) for p in row] for row in canvas.pixels])


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    write_bmp(draw_logo(), out / "logo.bmp")
    write_icon_file(out / "app.ico", draw_icon_shapes, PALETTE)
    if len(sys.argv) > 2:
        sample = Path(sys.argv[2])
        sample.mkdir(parents=True, exist_ok=True)
        write_icon_file(sample / "app.ico", draw_sample_icon_shapes, SAMPLE_PALETTE)
        (sample / "logo.png").write_bytes(canvas_png(draw_sample_logo(1), SAMPLE_PALETTE))
        (sample / "logo@2x.png").write_bytes(canvas_png(draw_sample_logo(2), SAMPLE_PALETTE))


if __name__ == "__main__":
    main()
