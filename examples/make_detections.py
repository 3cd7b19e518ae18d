#!/usr/bin/env python3
"""Makes the bundled example's detections from the true axes of 3MHT.

Run sseval once on 3mht.pdb with no detections, then:
    make_detections.py <folder holding output/trueHelix*.pdb, trueSheet*.pdb> <example folder>
It writes helix1.pdb ... helix9.pdb (point files of detected helices: some
exact, some shifted or cut, the bent helix 7 in two pieces, helix 11 missing,
the last one a false detection lying on a strand) and sticks.pdb (points along every strand, one file).
"""
import math
import sys


def read_axis(path):
    points = []
    with open(path) as f:
        for line in f:
            x, y, z = (float(v) for v in line[28:].split())
            points.append((x, y, z))
    return points


def unit_normal(points):
    a, b = points[0], points[-1]
    d = [b[i] - a[i] for i in range(3)]
    # Any vector not parallel to d, made perpendicular and unit.
    t = (1.0, 0.0, 0.0) if abs(d[0]) < abs(d[1]) or abs(d[0]) < abs(d[2]) else (0.0, 1.0, 0.0)
    dot = sum(d[i] * t[i] for i in range(3)) / sum(v * v for v in d)
    n = [t[i] - dot * d[i] for i in range(3)]
    length = math.sqrt(sum(v * v for v in n))
    return [v / length for v in n]


def direction(points):
    a, b = points[0], points[-1]
    d = [b[i] - a[i] for i in range(3)]
    length = math.sqrt(sum(v * v for v in d))
    return [v / length for v in d]


def moved(points, vector, amount):
    return [tuple(p[i] + amount * vector[i] for i in range(3)) for p in points]


def write_points(path, points, every=10):
    with open(path, "w") as f:
        f.write("REMARK   detected element\n")
        for k, p in enumerate(points[::every]):
            f.write("ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n"
                    % (k + 1, k + 1, p[0], p[1], p[2]))
        f.write("END\n")


def main():
    source, target = sys.argv[1], sys.argv[2]
    helix = {n: read_axis("%s/output/trueHelix%d.pdb" % (source, n)) for n in (1, 2, 6, 10, 12, 13)}
    # Helix 7 is bent: TEST1 holds its part before the bend, TEST2 the part after it.
    before_bend = read_axis("%s/output/TEST1.pdb" % source)
    after_bend = read_axis("%s/output/TEST2.pdb" % source)
    sheet = {n: read_axis("%s/output/trueSheet%d.pdb" % (source, n)) for n in range(14, 25)}
    detections = [
        helix[1],                                                  # exact
        moved(helix[2], unit_normal(helix[2]), 1.2),               # 1.2 A to the side
        moved(helix[6][30:-20], unit_normal(helix[6]), 0.6),       # cut short, 0.6 A to the side
        before_bend,                                               # bent helix 7: first part, exact
        moved(after_bend, unit_normal(after_bend), 0.4),           # its part after the bend, 0.4 A aside
        moved(helix[10], direction(helix[10]), 2.0),               # 2 A along its axis
        moved(helix[12], unit_normal(helix[12]), 0.8),             # 0.8 A to the side
        helix[13],                                                 # exact
        moved(sheet[17], unit_normal(sheet[17]), 0.5),             # false: lies on a strand
    ]
    for k, points in enumerate(detections):
        write_points("%s/helix%d.pdb" % (target, k + 1), points)
    sticks = []
    for n in range(14, 25):
        sticks.extend(sheet[n][::10])
    write_points("%s/sticks.pdb" % target, sticks, every=1)


if __name__ == "__main__":
    main()
