#!/usr/bin/env python3
"""Draws the main frame's toolbar pictures, 16 x 16 each, and writes them as XPM arrays into
icons.xpm beside this script, which the program compiles in. Run it again after changing a
picture: python3 data/toolbar/make-icons.py"""
import os

PALETTE = {
    '.': 'None', 'k': '#000000', 'w': '#FFFFFF', 'g': '#808080', 'l': '#C0C0C0', 'd': '#404040',
    'y': '#E6BE3C', 'Y': '#F8E08C', 'b': '#2850C8', 'r': '#C81E1E', 'G': '#1E961E',
    'c': '#6496DC', 'C': '#A0C8F0', 'n': '#284C8C',
}


class Canvas:
    def __init__(self):
        self.px = [['.'] * 16 for _ in range(16)]

    def dot(self, x, y, c):
        if 0 <= x < 16 and 0 <= y < 16:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c, dash=0):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err, n = dx + dy, 0
        while True:
            if not dash or (n // dash) % 2 == 0:
                self.dot(x0, y0, c)
            n += 1
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def rect(self, x0, y0, x1, y1, c, dash=0):
        self.line(x0, y0, x1, y0, c, dash)
        self.line(x1, y0, x1, y1, c, dash)
        self.line(x1, y1, x0, y1, c, dash)
        self.line(x0, y1, x0, y0, c, dash)

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def polygon(self, points, c):
        """Fills the pixels whose centres lie inside the polygon (even-odd)."""
        for y in range(16):
            for x in range(16):
                px, py, inside = x + 0.5, y + 0.5, False
                for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                    if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                        inside = not inside
                if inside:
                    self.dot(x, y, c)

    def outline(self, points, c):
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            self.line(ax, ay, bx, by, c)

    def arc(self, cx, cy, r, start, end, c):
        """Degrees counter-clockwise from +x, y down the picture."""
        import math
        steps = int(abs(end - start) * r / 20) + 8
        last = None
        for i in range(steps + 1):
            a = math.radians(start + (end - start) * i / steps)
            p = (round(cx + r * math.cos(a)), round(cy - r * math.sin(a)))
            if last:
                self.line(last[0], last[1], p[0], p[1], c)
            last = p


def folder(p):
    p.fill(1, 3, 6, 4, 'y')
    p.rect(1, 3, 6, 4, 'd')
    p.fill(1, 5, 12, 13, 'y')
    p.rect(1, 5, 12, 13, 'd')
    p.polygon([(4, 8), (15, 8), (13, 14), (1, 14)], 'Y')
    p.outline([(4, 8), (15, 8), (12, 13), (1, 13)], 'd')


def page(p, x0=3, y0=1, x1=12, y1=14):
    p.fill(x0, y0, x1, y1, 'w')
    p.outline([(x0, y0), (x1 - 3, y0), (x1, y0 + 3), (x1, y1), (x0, y1)], 'k')
    p.line(x1 - 3, y0, x1 - 3, y0 + 3, 'k')
    p.line(x1 - 3, y0 + 3, x1, y0 + 3, 'k')


def text_lines(p, x0, x1, ys):
    for y in ys:
        p.line(x0, y, x1, y, 'g')


def magnifier(p, cx, cy, r):
    p.arc(cx, cy, r, 0, 360, 'k')
    p.fill(cx - r + 1, cy - r + 1, cx + r - 1, cy + r - 1, 'C')
    p.arc(cx, cy, r, 0, 360, 'k')
    for i in range(3):
        p.line(cx + r - 1 + i, cy + r + i, cx + r + i, cy + r + i, 'd')
        p.dot(cx + r + i, cy + r + 1 + i, 'd')


def cross(p, x0, y0, x1, y1, c):
    p.line(x0, y0, x1, y1, c)
    p.line(x0 + 1, y0, x1, y1 - 1, c)
    p.line(x0, y1, x1, y0, c)
    p.line(x0 + 1, y1, x1, y0 + 1, c)


def arrow_pointer(p, x, y):
    shape = [(x, y), (x, y + 11), (x + 3, y + 8), (x + 5, y + 12), (x + 7, y + 11), (x + 5, y + 7), (x + 8, y + 7)]
    p.polygon(shape, 'w')
    p.outline(shape, 'k')


# The cube seen from the front-top-right: front square and the back square shifted up right.
FRONT = (2, 6, 10, 14)
BACK = (6, 2, 14, 10)


def cube_faces(p, front, top, side):
    x0, y0, x1, y1 = FRONT
    bx0, by0, bx1, by1 = BACK
    p.polygon([(x0, y0), (bx0, by0), (bx1 + 1, by0), (x1 + 1, y0)], top)
    p.polygon([(x1 + 1, y0), (bx1 + 1, by0), (bx1 + 1, by1 + 1), (x1 + 1, y1 + 1)], side)
    p.fill(x0, y0, x1, y1, front)


def cube_edges(p, c, hidden=None):
    x0, y0, x1, y1 = FRONT
    bx0, by0, bx1, by1 = BACK
    p.rect(x0, y0, x1, y1, c)
    p.line(bx0, by0, bx1, by0, c)
    p.line(bx1, by0, bx1, by1, c)
    for (ax, ay), (bx, by) in [((x0, y0), (bx0, by0)), ((x1, y0), (bx1, by0)), ((x1, y1), (bx1, by1))]:
        p.line(ax, ay, bx, by, c)
    if hidden:
        p.line(bx0, by0, bx0, by1, hidden)
        p.line(bx0, by1, bx1, by1, hidden)
        p.line(x0, y1, bx0, by1, hidden)


def draw_open(p):
    folder(p)


def draw_open_append(p):
    folder(p)
    p.fill(10, 9, 15, 10, 'G')
    p.fill(12, 7, 13, 12, 'G')
    p.fill(9, 9, 9, 10, 'w')


def draw_new(p):
    page(p)


def draw_print(p):
    p.fill(4, 1, 11, 6, 'w')
    p.rect(4, 1, 11, 6, 'k')
    p.fill(1, 6, 14, 12, 'l')
    p.rect(1, 6, 14, 12, 'k')
    p.line(2, 12, 2, 14, 'k')
    p.line(13, 12, 13, 14, 'k')
    p.fill(4, 10, 11, 14, 'w')
    p.rect(4, 10, 11, 14, 'k')
    p.dot(12, 8, 'G')


def draw_print_preview(p):
    page(p, 1, 1, 10, 14)
    text_lines(p, 3, 6, [5, 7])
    magnifier(p, 9, 9, 3)


def draw_clear_messages(p):
    page(p)
    text_lines(p, 5, 10, [5, 7, 9, 11])
    cross(p, 8, 8, 14, 14, 'r')


def draw_clear_cosmetics(p):
    p.arc(6, 7, 4, 0, 360, 'y')
    p.line(1, 7, 11, 7, 'y')
    p.line(6, 2, 6, 12, 'y')
    p.dot(6, 7, 'k')
    cross(p, 8, 8, 14, 14, 'r')


def draw_complete(p):
    for i in range(3):
        p.line(2, 8 + i, 6, 12 + i, 'G')
        p.line(6, 12 + i, 13, 4 + i, 'G')


def draw_cancel(p):
    cross(p, 3, 3, 12, 12, 'r')
    cross(p, 3, 4, 12, 13, 'r')


def draw_undo_input(p):
    p.arc(8, 9, 5, -90, 150, 'b')
    p.arc(8, 9, 4, -90, 150, 'b')
    p.polygon([(1, 4), (7, 5), (3, 9)], 'b')


def draw_repeat(p):
    p.arc(8, 8, 5, 120, 430, 'b')
    p.arc(8, 8, 4, 120, 430, 'b')
    p.polygon([(3, 1), (7, 5), (2, 6)], 'b')


def draw_fit(p):
    p.rect(4, 4, 11, 11, 'n')
    p.fill(5, 5, 10, 10, 'C')
    for (ax, ay, dx, dy) in [(0, 0, 1, 1), (15, 0, -1, 1), (0, 15, 1, -1), (15, 15, -1, -1)]:
        p.line(ax, ay, ax + 2 * dx, ay + 2 * dy, 'k')
        p.line(ax, ay, ax + 2 * dx, ay, 'k')
        p.line(ax, ay, ax, ay + 2 * dy, 'k')


def draw_box_zoom(p):
    p.rect(0, 0, 10, 10, 'k', dash=2)
    magnifier(p, 9, 9, 3)


def stack(p):
    for y in (10, 12, 14):
        p.fill(2, y, 13, y, 'n')
        p.fill(3, y - 1, 12, y - 1, 'C')


def draw_push_view(p):
    stack(p)
    p.fill(7, 0, 8, 4, 'G')
    p.polygon([(4, 4), (12, 4), (8, 8)], 'G')


def draw_pop_view(p):
    stack(p)
    p.fill(7, 4, 8, 8, 'b')
    p.polygon([(4, 5), (12, 5), (8, 0)], 'b')


def draw_boundary_wire(p):
    p.rect(2, 2, 13, 13, 'k')
    p.rect(3, 3, 12, 12, 'k')


def draw_hidden_line_wire(p):
    cube_edges(p, 'k')


def draw_wire(p):
    cube_edges(p, 'k', hidden='g')


def draw_shaded(p):
    cube_faces(p, 'c', 'C', 'n')


def draw_shaded_edge(p):
    cube_faces(p, 'c', 'C', 'n')
    cube_edges(p, 'k')


def draw_single_selection(p):
    arrow_pointer(p, 4, 2)


def draw_region_selection(p):
    p.rect(0, 0, 12, 9, 'b', dash=2)
    arrow_pointer(p, 7, 4)


def draw_deselection(p):
    arrow_pointer(p, 2, 1)
    p.fill(9, 12, 15, 14, 'r')


def draw_screen_plane_rotation(p):
    p.polygon([(0, 11), (4, 6), (15, 6), (11, 11)], 'C')
    p.outline([(0, 11), (4, 6), (15, 6), (11, 11)], 'g')
    p.arc(8, 7, 6, 20, 330, 'b')
    p.polygon([(12, 1), (15, 5), (10, 5)], 'b')
    p.fill(7, 8, 8, 9, 'k')


# The toolbar's commands in order, each with its picture.
ICONS = [
    (32884, draw_open), (32885, draw_open_append), (32784, draw_new), (57607, draw_print),
    (57609, draw_print_preview), (32829, draw_clear_messages), (32915, draw_clear_cosmetics),
    (32788, draw_complete), (32804, draw_cancel), (32808, draw_undo_input), (32820, draw_repeat),
    (32782, draw_fit), (32783, draw_box_zoom), (32805, draw_push_view), (32806, draw_pop_view),
    (32779, draw_boundary_wire), (32887, draw_hidden_line_wire), (32777, draw_wire), (32775, draw_shaded),
    (32776, draw_shaded_edge), (32843, draw_single_selection), (32844, draw_region_selection),
    (32845, draw_deselection), (33101, draw_screen_plane_rotation),
]


def xpm(name, canvas):
    used = sorted({c for row in canvas.px for c in row})
    lines = ['"16 16 %d 1",' % len(used)]
    lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
    lines += ['"%s",' % ''.join(row) for row in canvas.px]
    lines[-1] = lines[-1].rstrip(',')
    return 'static const char* const %s[] = {\n%s\n};\n' % (name, '\n'.join(lines))


def main():
    out = ['// The toolbar pictures, 16 x 16, written by make-icons.py beside this file: do not edit.\n']
    for command, draw in ICONS:
        canvas = Canvas()
        draw(canvas)
        out.append(xpm('toolbar_%d' % command, canvas))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'icons.xpm')
    with open(path, 'w') as f:
        f.write('\n'.join(out))


if __name__ == '__main__':
    main()
