#!/usr/bin/env python3
"""Writes the DXF drawings of the simulator's reader tests into the folder given as argument.

The drawings are made with the ezdxf library; the markers and per-vertex records of the system's own
drawings are then put into the text, as the system's drawing tools write them. Exit code 3 when
ezdxf is missing."""
import os
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)

out = sys.argv[1]


def save(doc, name, edit=None):
    path = os.path.join(out, name)
    doc.saveas(path)
    if edit:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = edit(text)
        with open(path, "w", encoding="utf-8", newline="\r\n") as f:
            f.write(text)


def header_marker(marker):
    def edit(text):
        return text.replace("2\nHEADER\n", "2\nHEADER\n999\n" + marker + "\n", 1)
    return edit


# Lines and arcs in several colours.
doc = ezdxf.new("R12")
msp = doc.modelspace()
msp.add_line((0, 0), (10, 0), dxfattribs={"color": 7})
msp.add_line((10, 0), (10, 5), dxfattribs={"color": 1})
msp.add_arc((5, 5), 5, 0, 90, dxfattribs={"color": 2})
msp.add_arc((0, 0), 2, 90, 180, dxfattribs={"color": 0})
msp.add_circle((0, 0), 3)  # not read
save(doc, "colours.dxf")

# Polylines with bulges of both signs.
doc = ezdxf.new("R12")
msp = doc.modelspace()
msp.add_polyline2d([(0, 0, 1), (10, 0, 0), (10, 5, 0)], format="xyb")
msp.add_polyline2d([(0, 0, 0.5), (10, 0, 0)], format="xyb")
msp.add_polyline2d([(0, 0, -0.5), (10, 0, 0)], format="xyb")
save(doc, "bulges.dxf")

# The origin marker and its header variables; the same drawing without the marker.
doc = ezdxf.new("R12")
doc.header["$USERR1"] = 100.0
doc.header["$USERR2"] = 20.0
doc.modelspace().add_line((110, 25), (120, 30))
save(doc, "origin.dxf", header_marker("DRAVIK20"))
save(doc, "no_origin.dxf")

# A number with an exponent.
doc = ezdxf.new("R12")
doc.modelspace().add_line((0, 0), (7, 3))
save(doc, "exponent.dxf", lambda t: t.replace(" 11\n7.0\n", " 11\n1.0E+01\n", 1))

# A thread profile of the system's own drawings: vertex flags and per-vertex records.
doc = ezdxf.new("R12")
line = doc.modelspace().add_polyline2d([(0, 0), (2, 3), (4, 0)])
for v in line.vertices:
    v.dxf.flags = 4


def own_records(text):
    text = header_marker("TOLVANEX10")(text)
    parts = text.split("\nVERTEX\n")
    records = ["L: 1\t2", "A: 3\t7\t1\t2\t3", "S: 5\t9\t10.5\t20\t30\t40"]
    for i in range(1, len(parts)):
        parts[i] = "999\n" + records[i - 1] + "\n" + parts[i]
    return "\nVERTEX\n".join(parts)


save(doc, "thread.dxf", own_records)

# A workpiece of the system's own drawings: a bar of 40 x 100 with a rounded corner, open at the
# axis (the reader closes it).
doc = ezdxf.new("R12")
doc.modelspace().add_polyline2d([(0, 0, 0), (100, 0, 0), (100, 15, 0.41421356237309503), (95, 20, 0), (0, 20, 0)],
                                format="xyb")
save(doc, "stock_own.dxf", header_marker("TOLVANEX10"))

# A foreign workpiece: single lines in no particular direction.
doc = ezdxf.new("R12")
msp = doc.modelspace()
msp.add_line((0, 0), (80, 0))
msp.add_line((80, 10), (80, 0))
msp.add_line((80, 10), (0, 10))
msp.add_line((0, 10), (0, 0))
save(doc, "stock_foreign.dxf")

# A tool shape: holder in colour 7, cutting edges in colour 1, drawn around the tool's point.
doc = ezdxf.new("R12")
msp = doc.modelspace()
msp.add_line((2, 2), (2, 20), dxfattribs={"color": 7})
msp.add_line((2, 20), (0, 20), dxfattribs={"color": 7})
msp.add_line((0, 0), (2, 2), dxfattribs={"color": 1})
msp.add_line((2, 2), (0, 4), dxfattribs={"color": 1})
save(doc, "Tool1.dxf")
save(doc, "@axis.DXF")

# A round tool drawn for diameter 1.
doc = ezdxf.new("R12")
doc.modelspace().add_arc((0, 0.5), 0.5, 180, 360, dxfattribs={"color": 1})
save(doc, "ROUND.DXF")
