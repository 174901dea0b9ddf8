#!/usr/bin/env python3
"""Draws the lathe panel's run animations (a turning chuck, one colour per work mode) as looping
GIF files into panel/views/resources/animations/. Run once when the pictures change; the files are
kept in the tree and built into the panel's resources."""
import math
import os
import struct
import sys

SIZE = 48
FRAMES = 12
# Palette: 0 transparent, 1 outline, 2 chuck body, 3 spindle bore, 4 jaw colour of the mode.
BASE = [(0, 0, 0), (40, 40, 40), (170, 170, 170), (90, 90, 90)]
MODES = {251: (50, 205, 50), 252: (255, 200, 0), 253: (30, 110, 230), 257: (170, 60, 200)}


def frame(angle, jaw):
    pixels = bytearray(SIZE * SIZE)
    c = (SIZE - 1) / 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy)
            if r > 22.5:
                continue
            index = 2
            if r > 21.0:
                index = 1
            elif r < 5.0:
                index = 3
            else:
                a = (math.degrees(math.atan2(dy, dx)) - angle) % 120.0
                if a < 24.0 and 8.0 < r < 19.0:
                    index = 4
            pixels[y * SIZE + x] = index
    return pixels


def lzw_literal(pixels, min_code=4):
    """Every pixel as its own code, with a clear code often enough that the width never grows."""
    clear, end, width = 1 << min_code, (1 << min_code) + 1, min_code + 1
    out, acc, bits = bytearray(), 0, 0

    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    for i, p in enumerate(pixels):
        if i % 12 == 0:
            put(clear)
        put(p)
    put(end)
    if bits:
        out.append(acc & 0xFF)
    return out


def gif(jaw):
    palette = BASE + [jaw] + [(0, 0, 0)] * 11
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", SIZE, SIZE, 0xF3, 0, 0)  # global table of 16 colours
    for rgb in palette:
        data += bytes(rgb)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # repeat without end
    for f in range(FRAMES):
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", 6) + b"\x00\x00"  # 60 ms, transparent 0
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data += b"\x04"
        body = lzw_literal(frame(f * 120.0 / FRAMES, jaw))
        for i in range(0, len(body), 255):
            chunk = body[i:i + 255]
            data += bytes([len(chunk)]) + chunk
        data += b"\x00"
    data += b"\x3B"
    return bytes(data)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "panel", "views", "resources", "animations")
    os.makedirs(folder, exist_ok=True)
    for mode, jaw in MODES.items():
        with open(os.path.join(folder, f"{mode}.gif"), "wb") as f:
            f.write(gif(jaw))
    return 0


if __name__ == "__main__":
    sys.exit(main())
