# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's window as the tests know it, and what they build for it.

The window's layout: points and boxes of the client area, its colours, the
category buttons and the pages they show. The builders: a program directory
of the test's own making, with pages and pictures whose colours can be read
back from the screen, a catalogue page in the site's format, and the player
page's first two lines as the program writes them.
"""

import os
import shutil

from virtual_desktop import PROGRAM


# ---------------------------------------------------------------------------
# The window's fixed layout


# Points of the client area, from the window's fixed layout.
BROWSER_POINT = (300, 200)                          # inside the browser's frame
WINDOW_BACKGROUND_POINTS = [(2, 200), (300, 415), (610, 400), (800, 420)]
STRIP_MARGIN_X = 597                                # strip background, left of the thumbnails
STRIP_TOP = 4
STRIP_VISIBLE_HEIGHT = 380
LOGO_POINT = (450, 370)
PREV_LINK = (630, 387, 30, 15)
NEXT_LINK = (730, 387, 30, 15)
PAGE_LABEL = (670, 387, 55, 15)
BACKGROUND = (20, 20, 20)

# Where the buttons sit in the client area (top-left corners, 70 x 25).
BUTTON_PLACES = {
    106: (10, 345), 108: (90, 345), 109: (170, 345), 110: (250, 345), 111: (330, 345),
    112: (10, 375), 113: (90, 375), 114: (170, 375), 115: (250, 375), 116: (330, 375),
}


# Client x of every thumbnail's left edge, and the top of row's thumbnail.
THUMB_X = 605


def thumb_top(row):
    return STRIP_TOP + 10 + 126 * row


# Points inside "<<<" and ">>>" to click them.
PREV = (PREV_LINK[0] + 10, PREV_LINK[1] + 7)
NEXT = (NEXT_LINK[0] + 10, NEXT_LINK[1] + 7)


def title_link_box(row, scrolled=0):
    """Client rectangle of title link 30 + row at a strip offset."""
    return (605, STRIP_TOP + 110 + 126 * row - scrolled, 170, 15)


def thumbnail_point(row, scrolled=0):
    return (640, thumb_top(row) + 40 - scrolled)


def reddish(colour):
    r, g, b = colour
    return r > 120 and g < 70 and b < 70


def greyish(colour):
    r, g, b = colour
    return max(r, g, b) - min(r, g, b) <= 6 and r > 50


# ---------------------------------------------------------------------------
# What the tests build


# The ten category pages, each filled with a colour of its own, so one pixel
# of the browser area tells which page shows.
CATEGORY_PAGES = [
    # button, page file, window title, page colour
    (106, "zirta.htm", "Зирта TV", (200, 40, 40)),
    (108, "ЗвездноеТВ.htm", "ЗвездноеТВ", (40, 200, 40)),
    (109, "ВертелинТВ.htm", "ВертелинТВ", (40, 40, 200)),
    (110, "ЛатексТМ.htm", "Латекс ТМ", (200, 200, 40)),
    (111, "HD_TV_MUSIC.htm", "HD TV MUSIC", (200, 40, 200)),
    (112, "1080p.htm", "Кинозал 1080p", (40, 200, 200)),
    (113, "Disco80x.htm", "Disco 80x", (240, 140, 0)),
    (114, "Выжить_любой_ценой.htm", "Выжить любой ценой", (120, 60, 0)),
    (115, "MaskiShow.htm", "Maski Show", (0, 120, 60)),
    (116, "ТелеканалСССР.htm", "Телеканал СССР", (60, 0, 120)),
]

LOGO_COLOUR = (0, 160, 90)
PLACEHOLDER_COLOUR = (230, 230, 0)
STRIP_HEIGHT = 2800
STRIP_WIDTH = 315


def page_html(colour):
    r, g, b = colour
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
            "html,body{margin:0;height:100%%;background:rgb(%d,%d,%d)}</style></head>"
            "<body></body></html>\n" % (r, g, b))


def bmp_bytes(width, height, colour_of):
    """A 24-bit Windows bitmap; colour_of(x, y) gives (r, g, b), y from the top."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(width):
            r, g, b = colour_of(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = b"BM" + (54 + len(pixels)).to_bytes(4, "little") + b"\0\0\0\0" + (54).to_bytes(4, "little")
    info = ((40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little")
            + (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + b"\0" * 4
            + len(pixels).to_bytes(4, "little") + (2835).to_bytes(4, "little") * 2 + b"\0" * 8)
    return header + info + pixels


def strip_colour(y):
    """The strip background's colour of inner row y: the row can be read back
    from one pixel, so a screenshot tells how far the strip is scrolled."""
    return (y & 255, 20 + 20 * (y >> 8), 90)


def strip_row(colour):
    """Inner row of a strip background pixel, or None when it is not one."""
    r, g, b = colour
    if b != 90 or (g - 20) % 20 != 0 or not 0 <= (g - 20) // 20 <= STRIP_HEIGHT >> 8:
        return None
    return ((g - 20) // 20) * 256 + r


def solid_bmp(width, height, colour):
    return bmp_bytes(width, height, lambda x, y: colour)


def write_pictures(directory, strip=True, logo=True, placeholder=True):
    """The program's pictures, as lossless bitmaps under the names it loads
    (it tells the kind of a picture by its content, not its name)."""
    os.makedirs(os.path.join(directory, "img"), exist_ok=True)
    if strip:
        stripe_rows = [bytes(strip_colour(y)) for y in range(STRIP_HEIGHT)]
        with open(os.path.join(directory, "skrol.jpg"), "wb") as f:
            f.write(bmp_bytes(STRIP_WIDTH, STRIP_HEIGHT, lambda x, y: stripe_rows[y]))
    if logo:
        with open(os.path.join(directory, "лого.jpg"), "wb") as f:
            f.write(solid_bmp(162, 43, LOGO_COLOUR))
    if placeholder:
        with open(os.path.join(directory, "img", "фон.jpg"), "wb") as f:
            f.write(solid_bmp(207, 116, PLACEHOLDER_COLOUR))


def make_program_dir(parent, name="программа с пробелами #1", pages=True):
    """A program directory: the built program and the ten category pages.
    Its path holds spaces, "#" and Cyrillic letters."""
    directory = os.path.join(parent, name)
    os.makedirs(directory, exist_ok=True)
    shutil.copy2(PROGRAM, os.path.join(directory, "zirta-tv"))
    if pages:
        for _, page, _, colour in CATEGORY_PAGES:
            with open(os.path.join(directory, page), "w", encoding="utf-8") as f:
                f.write(page_html(colour))
    return directory


def catalogue_body(titles, host="tv.example"):
    """A catalogue page in the site's format listing these titles."""
    lines = ['<!DOCTYPE html>', '<html lang="ru">', '<head>', '<meta charset="utf-8">',
             '<title>test</title>', '</head>', '<body>', '<div class="grid">']
    for i, title in enumerate(titles):
        lines += [
            '<div class="grid_item">',
            '<div class="thumb" style="background-image: url(http://img.%s/thumbs/%d.jpg);"></div>'
            % (host, i),
            '<div class="grid_title"><a href="http://%s/ru/tv/channel-%d">%s</a></div>' % (host, i, title),
            '</div>',
        ]
    lines += ['</div>', '</body>', '</html>']
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


# The first two lines of every player page "TV.htm", each with its CR LF.
PLAYER_PAGE_HEAD = (b"<script type='text/javascript' src='js000000.js'></script>\r\n"
                    b"<style> body{ margin: 0px; padding: 0px;}</style>\r\n")
