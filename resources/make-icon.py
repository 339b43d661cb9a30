#!/usr/bin/env python3
"""Draws the application icon, a red bingo ball marked B, as a 32 x 32,
16-colour PNG and as an SVG of the same design. Run from this folder."""
import struct
import zlib

PALETTE = [
    (0, 0, 0, 0),           # transparent
    (0, 0, 0, 255),         # letter
    (255, 255, 255, 255),   # label disk
    (192, 192, 192, 255),   # disk edge
    (128, 0, 0, 255),       # rim
    (192, 0, 0, 255),
    (224, 0, 0, 255),
    (255, 48, 48, 255),
    (255, 160, 160, 255),   # highlight
]

# The letter B on a 7 x 9 grid, centred on the ball.
GLYPH = [
    "111110.",
    "11..111",
    "11...11",
    "11..111",
    "111111.",
    "11..111",
    "11...11",
    "11..111",
    "111110.",
]
GX, GY = 13, 12  # top-left cell of the glyph


def ball_colour(x, y):
    """The colour of the continuous design at a point of the 32 x 32 square."""
    dx, dy = x - 16, y - 16
    d2 = dx * dx + dy * dy
    if d2 > 15 * 15:
        return PALETTE[0]
    gx, gy = int(x) - GX, int(y) - GY
    if 0 <= gx < 7 and 0 <= gy < 9 and GLYPH[gy][gx] == "1":
        return PALETTE[1]
    if d2 <= 8.5 * 8.5:
        return PALETTE[2] if d2 <= 7.8 * 7.8 else PALETTE[3]
    hx, hy = x - 9, y - 8
    if hx * hx + hy * hy <= 4:
        return PALETTE[8]
    shade = (dx * 0.6 + dy * 0.8) / 15  # light from the top left
    if d2 > 14 * 14:
        return PALETTE[4]
    if shade > 0.45:
        return PALETTE[5]
    if shade > -0.2:
        return PALETTE[6]
    return PALETTE[7]


def nearest(rgba):
    return min(range(len(PALETTE)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE[i], rgba)))


def pixels():
    rows = []
    for y in range(32):
        row = []
        for x in range(32):
            samples = [ball_colour(x + (i + 0.5) / 4, y + (j + 0.5) / 4)
                       for i in range(4) for j in range(4)]
            mean = tuple(sum(s[k] for s in samples) / 16 for k in range(4))
            row.append(nearest(mean))
        rows.append(row)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_png(path, rows):
    raw = b"".join(b"\0" + bytes((row[x] << 4) | row[x + 1] for x in range(0, 32, 2))
                   for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c[:3]) for c in PALETTE))
    png += chunk(b"tRNS", bytes(c[3] for c in PALETTE))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# The same B as a vector outline over the glyph's cells (x 13 to 20, y 12 to
# 21): a stem and two bowls, the lower one a little wider, with their
# counters cut out (even-odd fill).
LETTER_PATH = (
    "M13 12H17.3C20.2 12 20.6 15.6 18.5 16.4C21 17.1 20.8 21 17.6 21H13Z"
    "M15 13.6V15.7H17.1C18.5 15.7 18.5 13.6 17.1 13.6Z"
    "M15 17.2V19.4H17.3C18.9 19.4 18.9 17.2 17.3 17.2Z"
)


def write_svg(path):
    svg = f"""<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <radialGradient id="shade" cx="0.3" cy="0.25" r="0.8">
      <stop offset="0" stop-color="#ff3030"/>
      <stop offset="0.55" stop-color="#e00000"/>
      <stop offset="1" stop-color="#c00000"/>
    </radialGradient>
  </defs>
  <circle cx="16" cy="16" r="14.5" fill="url(#shade)" stroke="#800000" stroke-width="1"/>
  <circle cx="9" cy="8" r="2" fill="#ffa0a0"/>
  <circle cx="16" cy="16" r="8.2" fill="#ffffff" stroke="#c0c0c0" stroke-width="0.7"/>
  <path fill="#000000" fill-rule="evenodd" d="{LETTER_PATH}"/>
</svg>
"""
    with open(path, "w") as f:
        f.write(svg)


if __name__ == "__main__":
    write_png("tamakoro.png", pixels())
    write_svg("tamakoro.svg")
