#!/usr/bin/env python3
"""Draws the main program's pictures (logo, tool-bar, tab and navigator
glyphs, program icon) as PNG files beside this script, and the outline of the
logo as a list of points. Run it again after changing a drawing; the output is
committed so that a build needs no Python.

Only plain shapes are drawn here; the program puts its name onto the logo
itself at run time."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    """An RGBA picture drawn at `ss` times its size and averaged down, so that
    edges come out smooth."""

    def __init__(self, w, h, ss=4, bg=(0, 0, 0, 0)):
        self.w, self.h, self.ss = w, h, ss
        self.W, self.H = w * ss, h * ss
        self.px = [list(bg) for _ in range(self.W * self.H)]

    def _blend(self, i, c):
        r, g, b, a = c
        d = self.px[i]
        fa = a / 255.0
        out_a = fa + d[3] / 255.0 * (1 - fa)
        if out_a <= 0:
            return
        for k, v in enumerate((r, g, b)):
            d[k] = (v * fa + d[k] * (d[3] / 255.0) * (1 - fa)) / out_a
        d[3] = out_a * 255.0

    def poly(self, pts, color, shade=None):
        """Fills a polygon given in picture pixels (even-odd rule). `shade`
        may give a colour per (x, y) in picture pixels instead."""
        s = self.ss
        P = [(x * s, y * s) for x, y in pts]
        ys = [p[1] for p in P]
        y0, y1 = max(0, int(min(ys))), min(self.H - 1, int(max(ys)) + 1)
        n = len(P)
        for yy in range(y0, y1 + 1):
            yc = yy + 0.5
            xs = []
            for i in range(n):
                ax, ay = P[i]
                bx, by = P[(i + 1) % n]
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for xx in range(max(0, int(math.ceil(a - 0.5))), min(self.W - 1, int(math.floor(b - 0.5))) + 1):
                    c = shade((xx + 0.5) / s, yc / s) if shade else color
                    self._blend(yy * self.W + xx, c)

    def rect(self, x, y, w, h, color, shade=None):
        self.poly([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], color, shade)

    def ellipse(self, cx, cy, rx, ry, color, n=64, shade=None):
        self.poly([(cx + rx * math.cos(2 * math.pi * k / n), cy + ry * math.sin(2 * math.pi * k / n))
                   for k in range(n)], color, shade)

    def ring(self, cx, cy, r, width, color, n=64):
        outer = [(cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n)) for k in range(n)]
        ri = r - width
        inner = [(cx + ri * math.cos(2 * math.pi * k / n), cy + ri * math.sin(2 * math.pi * k / n))
                 for k in reversed(range(n))]
        # Two rings joined by a zero-width seam fill as one ring under even-odd.
        self.poly(outer + [outer[0], inner[-1]] + inner, color)

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy) or 1
        nx, ny = -dy / ln * width / 2, dx / ln * width / 2
        self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], color)

    def rows(self):
        s = self.ss
        out = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                acc = [0.0, 0.0, 0.0, 0.0]
                for j in range(s):
                    for i in range(s):
                        p = self.px[(y * s + j) * self.W + x * s + i]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                if acc[3] > 0:
                    row += bytes(int(round(acc[k] / acc[3])) for k in range(3))
                else:
                    row += b"\0\0\0"
                row.append(int(round(acc[3] / (s * s))))
            out.append(bytes(row))
        return out

    def save(self, name):
        rows = self.rows()
        raw = b"".join(b"\0" + r for r in rows)

        def chunk(tag, data):
            c = struct.pack(">I", len(data)) + tag + data
            return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png)


BLUE = (32, 84, 160, 255)
DARK = (20, 40, 90, 255)
GREEN = (40, 150, 70, 255)
RED = (190, 40, 40, 255)
YELLOW = (240, 200, 60, 255)
WHITE = (255, 255, 255, 255)
GREY = (120, 120, 120, 255)
PAPER = (250, 250, 245, 255)


def outline():
    """130 points of a rounded shape inside 0..368 x 0..280."""
    pts = []
    cx, cy, rx, ry, p = 184.0, 140.0, 183.0, 139.0, 5.0
    for k in range(130):
        t = 2 * math.pi * k / 130
        c, s = math.cos(t), math.sin(t)
        x = cx + rx * math.copysign(abs(c) ** (2 / p), c)
        y = cy + ry * math.copysign(abs(s) ** (2 / p), s)
        pts.append((int(round(x)), int(round(y))))
    return pts


def logo():
    c = Canvas(452, 368, ss=1, bg=(0, 0, 0, 255))
    pts = outline()

    def sky(x, y):
        t = y / 280.0
        return (int(30 + 40 * t), int(70 + 90 * t), int(150 + 80 * t), 255)

    c.poly(pts, BLUE, shade=sky)
    # A globe with meridians and a light band for the status line.
    c.ellipse(92, 100, 62, 62, (70, 150, 220, 255))
    c.ring(92, 100, 62, 3, WHITE)
    c.ring(92, 100, 40, 2, (220, 235, 255, 255))
    c.line(30, 100, 154, 100, 2, (220, 235, 255, 255))
    c.line(92, 38, 92, 162, 2, (220, 235, 255, 255))
    # Arrows leaving the globe: announcements on their way.
    for k, y in enumerate((70, 100, 130)):
        c.line(170, y, 330 - 20 * k, y - 24 + 24 * k, 6, YELLOW)
    # The light band holds the version lines, the status line, the progress
    # box and the info box's scrolling line.
    c.rect(8, 220, 352, 52, (235, 240, 250, 255))
    c.rect(8, 220, 352, 2, DARK)
    c.save("logo.png")
    with open(os.path.join(HERE, "logo_outline.txt"), "w") as f:
        f.write("# The outline of logo.png: one point (x y) a line, in window pixels.\n")
        for x, y in pts:
            f.write(f"{x} {y}\n")


def icon(name, draw, size=20):
    c = Canvas(size, size)
    draw(c)
    c.save(name)


def doc(c, color=PAPER):
    c.poly([(4, 2), (12, 2), (16, 6), (16, 18), (4, 18)], GREY)
    c.poly([(5, 3), (11.5, 3), (15, 6.5), (15, 17), (5, 17)], color)


def d_new(c):
    doc(c)
    c.line(12, 8, 12, 16, 2, GREEN)
    c.line(8, 12, 16, 12, 2, GREEN)


def d_open(c):
    c.poly([(1, 5), (7, 5), (9, 7), (17, 7), (17, 17), (1, 17)], (200, 150, 40, 255))
    c.poly([(3, 9), (19, 9), (17, 17), (1, 17)], YELLOW)


def d_save(c):
    c.rect(2, 2, 16, 16, BLUE)
    c.rect(5, 2, 10, 6, WHITE)
    c.rect(5, 11, 10, 7, (200, 210, 230, 255))


def d_mail(c):
    c.rect(2, 5, 16, 11, GREY)
    c.rect(3, 6, 14, 9, PAPER)
    c.line(3, 6, 10, 11, 1.5, GREY)
    c.line(17, 6, 10, 11, 1.5, GREY)


def d_printer(c):
    c.rect(5, 2, 10, 6, PAPER)
    c.rect(2, 8, 16, 7, GREY)
    c.rect(5, 13, 10, 5, PAPER)
    c.ellipse(15, 10.5, 1, 1, GREEN, n=12)


def d_printsetup(c):
    d_printer(c)
    c.ring(14, 14, 5, 2, DARK, n=24)


def d_prefs(c):
    for k in range(8):
        a = math.pi * k / 4
        c.line(10, 10, 10 + 8 * math.cos(a), 10 + 8 * math.sin(a), 3, GREY)
    c.ellipse(10, 10, 5.5, 5.5, GREY, n=24)
    c.ellipse(10, 10, 2.5, 2.5, WHITE, n=16)


def d_info(c):
    c.ellipse(10, 10, 8, 8, BLUE, n=32)
    c.rect(9, 8, 2, 7, WHITE)
    c.rect(9, 4.5, 2, 2, WHITE)


def d_home(c):
    c.poly([(10, 2), (18, 10), (15, 10), (15, 18), (5, 18), (5, 10), (2, 10)], (180, 60, 40, 255))
    c.rect(8.5, 12, 3, 6, PAPER)


def d_help(c):
    c.ellipse(10, 10, 8, 8, GREEN, n=32)
    c.ring(10, 8, 3.5, 1.8, WHITE, n=24)
    c.rect(5, 8, 5, 4, GREEN)
    c.rect(9.1, 10.5, 1.8, 3, WHITE)
    c.rect(9.1, 14.5, 1.8, 1.8, WHITE)


def d_close(c):
    c.rect(3, 2, 10, 16, (150, 100, 60, 255))
    c.rect(4, 3, 8, 14, (90, 60, 40, 255))
    c.line(10, 10, 18, 10, 2.5, RED)
    c.poly([(18, 10), (14, 6), (14, 14)], RED)


def d_tab_entry(c):
    doc(c)
    for y in (7, 10, 13):
        c.line(7, y, 13, y, 1.2, GREY)


def d_tab_engines(c):
    c.ellipse(10, 10, 8, 8, (70, 150, 220, 255), n=32)
    c.ring(10, 10, 8, 1.5, BLUE, n=32)
    c.line(2, 10, 18, 10, 1.2, WHITE)
    c.line(10, 2, 10, 18, 1.2, WHITE)


def d_tab_start(c):
    c.poly([(5, 3), (17, 10), (5, 17)], GREEN)


def d_tab_report(c):
    doc(c)
    c.rect(6, 11, 2, 5, BLUE)
    c.rect(9, 8, 2, 8, RED)
    c.rect(12, 10, 2, 6, GREEN)


def d_tab_editor(c):
    doc(c)
    c.line(6, 16, 16, 6, 2.5, (200, 120, 30, 255))
    c.poly([(5, 17), (5.5, 14.5), (7.5, 16.5)], DARK)


def d_online(c):
    c.ellipse(10, 10, 7, 7, GREEN, n=32)
    c.ring(10, 10, 7, 1.2, DARK, n=32)


def d_offline(c):
    c.ellipse(10, 10, 7, 7, (170, 170, 170, 255), n=32)
    c.line(4, 16, 16, 4, 2, RED)


def d_appicon(c):
    c.ellipse(16, 16, 14, 14, (70, 150, 220, 255), n=48)
    c.ring(16, 16, 14, 2, DARK, n=48)
    c.line(4, 16, 28, 16, 1.5, WHITE)
    c.line(16, 3, 16, 29, 1.5, WHITE)
    c.line(18, 11, 30, 4, 3, YELLOW)


# Navigator glyphs: an enabled and a greyed glyph side by side.
def nav(name, draw):
    c = Canvas(32, 16)
    for off, col in ((0, DARK), (16, (160, 160, 160, 255))):
        draw(c, off, col)
    c.save(name)


def n_first(c, o, col):
    c.rect(o + 3, 3, 2, 10, col)
    c.poly([(o + 13, 3), (o + 6, 8), (o + 13, 13)], col)


def n_prior(c, o, col):
    c.poly([(o + 11, 3), (o + 4, 8), (o + 11, 13)], col)


def n_next(c, o, col):
    c.poly([(o + 5, 3), (o + 12, 8), (o + 5, 13)], col)


def n_last(c, o, col):
    c.poly([(o + 3, 3), (o + 10, 8), (o + 3, 13)], col)
    c.rect(o + 11, 3, 2, 10, col)


def n_insert(c, o, col):
    c.rect(o + 7, 3, 2, 10, col)
    c.rect(o + 3, 7, 10, 2, col)


def n_delete(c, o, col):
    c.rect(o + 3, 7, 10, 2, col)


def n_edit(c, o, col):
    c.poly([(o + 3, 3), (o + 13, 8), (o + 3, 13)], col)
    c.rect(o + 4, 6, 4, 4, (255, 255, 255, 255))


def n_post(c, o, col):
    c.line(o + 3, 8, o + 7, 12, 2, col)
    c.line(o + 7, 12, o + 13, 4, 2, col)


def n_cancel(c, o, col):
    c.line(o + 4, 4, o + 12, 12, 2, col)
    c.line(o + 12, 4, o + 4, 12, 2, col)


def n_refresh(c, o, col):
    c.ring(o + 8, 8, 5, 1.8, col, n=24)
    c.rect(o + 8, 2, 5, 5, (0, 0, 0, 0))
    c.poly([(o + 8, 1), (o + 12, 3.5), (o + 8, 6)], col)


if __name__ == "__main__":
    logo()
    for name, d in (("new.png", d_new), ("open.png", d_open), ("save.png", d_save), ("mail.png", d_mail),
                    ("print.png", d_printer), ("printsetup.png", d_printsetup), ("preferences.png", d_prefs),
                    ("info.png", d_info), ("homepage.png", d_home), ("help.png", d_help), ("close.png", d_close),
                    ("tab_entry.png", d_tab_entry), ("tab_engines.png", d_tab_engines),
                    ("tab_start.png", d_tab_start), ("tab_report.png", d_tab_report),
                    ("tab_editor.png", d_tab_editor), ("online.png", d_online), ("offline.png", d_offline)):
        icon(name, d)
    icon("nvicon.png", d_appicon, size=32)
    for name, d in (("first", n_first), ("prior", n_prior), ("next", n_next), ("last", n_last),
                    ("insert", n_insert), ("delete", n_delete), ("edit", n_edit), ("post", n_post),
                    ("cancel", n_cancel), ("refresh", n_refresh)):
        nav(f"dbn_{name}97.png", d)
