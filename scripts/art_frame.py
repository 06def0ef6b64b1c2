"""The frame's pictures, made for scripts/make_art.py (which imports this module and passes its helpers).

frame/art/
    bitmap_133.bmp          120 x 40, 8 bpp over the shared palette: the logo of button 1010, a dark plate
                            with a bevel and the letters "VYK" over a sound wave
    icon_128.png            32 x 32: the program's icon, a speaker with sound waves
    icon_134.png ... 140    16 x 16 chrome button faces: switch panels, compact view, properties, help,
                            minimize, close, always on top
"""

LOGO_WIDTH = 120
LOGO_HEIGHT = 40


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


# The chrome buttons' faces, polygons filled even-odd on 16 x 16.
FRAME_ICONS = {
    134: [[(8, 1), (12.5, 5.5), (9.5, 5.5), (9.5, 7.5), (6.5, 7.5), (6.5, 5.5), (3.5, 5.5)],    # switch:
          [(8, 15), (12.5, 10.5), (9.5, 10.5), (9.5, 8.5), (6.5, 8.5), (6.5, 10.5), (3.5, 10.5)]],  # up, down
    135: [rect(1.5, 2.5, 14.5, 13.5), rect(3, 4, 13, 12), rect(5, 7, 11, 10)],               # compact view
    136: [rect(2, 2.5, 14, 4.5), rect(2, 7, 14, 9), rect(2, 11.5, 14, 13.5),                 # properties:
          rect(9, 1.5, 11, 5.5), rect(4, 6, 6, 10), rect(10, 10.5, 12, 14.5)],                # three sliders
    137: [[(5, 5.5), (5.5, 3), (8, 2), (10.5, 3), (11, 5.5), (9, 7.5), (8.8, 10), (7.2, 10),   # help: "?"
           (7.2, 7), (9.2, 5.3), (8.8, 4), (8, 3.7), (7.2, 4), (6.8, 5.5)],
          rect(7.2, 11.5, 8.8, 13.5)],
    138: [rect(3, 11, 13, 13.5)],                                                            # minimize
    139: [[(3, 4.5), (4.5, 3), (8, 6.5), (11.5, 3), (13, 4.5), (9.5, 8), (13, 11.5),           # close: an X
           (11.5, 13), (8, 9.5), (4.5, 13), (3, 11.5), (6.5, 8)]],
    140: [[(5, 1.5), (11, 1.5), (10, 3), (10, 7), (12.5, 9.5), (8.8, 9.5), (8, 14.5),         # on top: a pin
           (7.2, 9.5), (3.5, 9.5), (6, 7), (6, 3)]],
}

# The program's icon on 16 x 16 coordinates, drawn at 32 x 32 (scale 2).
PROGRAM_ICON = [[(1.5, 6), (4.5, 6), (8.5, 2), (8.5, 14), (4.5, 10), (1.5, 10)],             # speaker
                [(10, 5.5), (11, 4.5), (12.2, 8), (11, 11.5), (10, 10.5), (10.8, 8)],         # waves
                [(12, 3.5), (13, 2.5), (14.8, 8), (13, 13.5), (12, 12.5), (13.6, 8)]]

# Letters of the logo on a 5 x 7 grid.
LETTERS = {
    "V": ["X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."],
    "Y": ["X...X", "X...X", ".X.X.", "..X..", "..X..", "..X..", "..X.."],
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
}


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour)))


def logo_rows(palette):
    """A dark plate with a light bevel, the letters "VYK" (3 pixels a cell) and a wave along the bottom."""
    import math
    plate, light, shade = (44, 30, 26), (240, 204, 182), (82, 54, 42)
    text, wave = (255, 255, 255), (24, 241, 240)
    pixels = [[plate] * LOGO_WIDTH for _ in range(LOGO_HEIGHT)]
    for x in range(LOGO_WIDTH):
        pixels[0][x] = light
        pixels[LOGO_HEIGHT - 1][x] = shade
    for y in range(LOGO_HEIGHT):
        pixels[y][0] = light
        pixels[y][LOGO_WIDTH - 1] = shade
    cell, left, top = 3, 8, 4
    for index, letter in enumerate("VYK"):
        for row, line in enumerate(LETTERS[letter]):
            for column, mark in enumerate(line):
                if mark != "X":
                    continue
                for dy in range(cell):
                    for dx in range(cell):
                        pixels[top + row * cell + dy][left + index * 6 * cell + column * cell + dx] = text
    for x in range(4, LOGO_WIDTH - 4):
        y = round(31 + 4 * math.sin(x / 5.0) * math.sin(x / 23.0))
        pixels[y][x] = wave
        pixels[y + 1][x] = wave
    return [bytes(nearest(palette, colour) for colour in row) for row in pixels]


def make_frame_art(icon, png_file, bmp_file, palette, icon_rows):
    """The frame's files by path: `icon` makes a 16 x 16 PNG of polygons, `icon_rows` their RGBA rows at a
    size of our own."""
    files = {}
    for number, polygons in FRAME_ICONS.items():
        files["frame/art/icon_%d.png" % number] = icon(polygons)
    scaled = [[(x * 2, y * 2) for x, y in polygon] for polygon in PROGRAM_ICON]
    files["frame/art/icon_128.png"] = png_file(32, 32, icon_rows(scaled, 32))
    files["frame/art/bitmap_133.bmp"] = bmp_file(LOGO_WIDTH, LOGO_HEIGHT, 8, logo_rows(palette), palette)
    return files
