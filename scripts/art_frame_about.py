"""The frame's splash picture (bitmap 106) and the About box's licence picture (bitmap 172).

frame/art/
    bitmap_106.bmp    480 x 360, 8 bpp: the splash, a dark blue field with a recorded wave across it, a
                      ring of light and the product's bars
    bitmap_172.bmp    168 x 56, 24 bpp: a stylised coding mark on grey 0xC0C0C0, the see-through colour
"""

import math


def _splash_palette():
    """256 colours: 128 blues from night to sky, 64 greens for the wave, 64 warm whites for the light."""
    palette = []
    for i in range(128):
        t = i / 127.0
        palette.append((int(8 + 40 * t), int(16 + 90 * t), int(48 + 180 * t)))
    for i in range(64):
        t = i / 63.0
        palette.append((int(20 + 100 * t), int(120 + 135 * t), int(90 + 80 * t)))
    for i in range(64):
        t = i / 63.0
        palette.append((int(180 + 75 * t), int(170 + 85 * t), int(140 + 115 * t)))
    return palette


def splash_rows(width=480, height=360):
    rows = []
    centre_x, centre_y = width * 0.72, height * 0.32
    for y in range(height):
        row = bytearray(width)
        for x in range(width):
            # the field: darker towards the bottom right
            shade = 127 - int(100 * (0.6 * y / height + 0.4 * x / width))
            index = max(0, min(127, shade))
            # the ring of light
            distance = math.hypot(x - centre_x, y - centre_y)
            if abs(distance - 70) < 3.0:
                index = 192 + int(63 * (1 - abs(distance - 70) / 3.0))
            row[x] = index
        rows.append(row)
    # the recorded wave, a band across the middle
    for x in range(width):
        envelope = 0.35 + 0.65 * abs(math.sin(x / 57.0)) * (0.6 + 0.4 * math.sin(x / 13.0))
        amplitude = envelope * 60 * abs(math.sin(x * 0.41) + 0.5 * math.sin(x * 1.3))
        middle = int(height * 0.62)
        for y in range(middle - int(amplitude), middle + int(amplitude) + 1):
            if 0 <= y < height:
                t = 1 - abs(y - middle) / (amplitude + 1)
                rows[y][x] = 128 + int(63 * t)
    # the product's bars, bottom left
    for bar in range(5):
        top = 300 - 14 * (bar + 1)
        for y in range(top, 320):
            for x in range(40 + bar * 18, 52 + bar * 18):
                rows[y][x] = 255 - bar * 6
    return [bytes(row) for row in rows], _splash_palette()


def licence_rows(width=168, height=56):
    grey = bytes((192, 192, 192))
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            pixel = grey
            # three overlapping arcs, each a band of one colour
            for k, colour in enumerate(((30, 60, 160), (20, 140, 90), (200, 120, 20))):
                distance = math.hypot(x - (28 + 16 * k), y - 28)
                if 14 <= distance <= 20:
                    pixel = bytes((colour[2], colour[1], colour[0]))
            # a bar under the text area
            if 96 <= x < 160 and 20 <= y < 36 and (x // 8 + y // 8) % 2 == 0:
                pixel = bytes((96, 48, 16))
            row += pixel
        rows.append(bytes(row))
    return rows


def frame_about_files(bmp_file):
    """The files of this module's pictures, given the main script's BMP writer."""
    splash, palette = splash_rows()
    return {
        "frame/art/bitmap_106.bmp": bmp_file(480, 360, 8, splash, palette),
        "frame/art/bitmap_172.bmp": bmp_file(168, 56, 24, licence_rows()),
    }
