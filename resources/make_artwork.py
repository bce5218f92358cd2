#!/usr/bin/env python3
"""Draws the module's artwork: the logo bitmap (resource 101) and the
program icon (resource 100).

Both are 16-colour images with one shared palette, drawn from simple
shapes (a dithered blue gradient, an isometric box, an arrow and a small
pixel font), so the files stay small and are reproducible from this script
alone. Run it after changing the drawing and commit the two outputs:

    python3 resources/make_artwork.py resources/
"""
import struct
import sys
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

    def outline(self, points, colour):
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            steps = int(max(abs(x2 - x1), abs(y2 - y1))) + 1
            for i in range(steps + 1):
                t = i / steps
                self.put(int(x1 + (x2 - x1) * t), int(y1 + (y2 - y1) * t), colour)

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


def draw_box(canvas, cx, top, size, with_arrow=True):
    """An open-looking isometric box with a green arrow pointing out of it."""
    s = size
    h = s // 2
    top_face = [(cx, top), (cx + s, top + h), (cx, top + 2 * h), (cx - s, top + h)]
    left_face = [(cx - s, top + h), (cx, top + 2 * h), (cx, top + 2 * h + s), (cx - s, top + h + s)]
    right_face = [(cx, top + 2 * h), (cx + s, top + h), (cx + s, top + h + s), (cx, top + 2 * h + s)]
    canvas.polygon(left_face, 9)
    canvas.polygon(right_face, 10)
    canvas.polygon(top_face, 8)
    for face in (top_face, left_face, right_face):
        canvas.outline(face, 11)
    if with_arrow:
        w = max(2, s // 4)
        head = max(4, s // 2)
        base = top + h
        tip = top - s
        arrow = [(cx - w, base), (cx - w, tip + head), (cx - 2 * w - 1, tip + head),
                 (cx, tip), (cx + 2 * w + 1, tip + head), (cx + w, tip + head), (cx + w, base)]
        canvas.polygon(arrow, 12)
        canvas.outline(arrow, 13)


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


def draw_icon():
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            c.opaque[y][x] = False
    draw_box(c, 16, 11, 10)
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


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_size, 2835, 2835, 16, 0)


def write_bmp(canvas, path):
    rows = b"".join(pack4(canvas.pixels[y]) for y in reversed(range(canvas.height)))
    header = info_header(canvas.width, canvas.height, len(rows)) + palette_bytes()
    offset = 14 + len(header)
    data = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + header + rows
    Path(path).write_bytes(data)


def write_ico(canvas, path):
    w, h = canvas.width, canvas.height
    colour = b"".join(pack4([p if canvas.opaque[y][x] else 0 for x, p in enumerate(canvas.pixels[y])])
                      for y in reversed(range(h)))
    mask = bytearray()
    for y in reversed(range(h)):
        bits = 0
        row = bytearray()
        for x in range(w):
            bits = (bits << 1) | (0 if canvas.opaque[y][x] else 1)
            if x % 8 == 7:
                row.append(bits)
                bits = 0
        while len(row) % 4:
            row.append(0)
        mask += row
    image = info_header(w, 2 * h, len(colour) + len(mask)) + palette_bytes() + colour + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", w, h, 16, 0, 1, 4, len(image), 22)
    Path(path).write_bytes(directory + image)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    write_bmp(draw_logo(), out / "logo.bmp")
    write_ico(draw_icon(), out / "app.ico")


if __name__ == "__main__":
    main()
