#!/usr/bin/env python3
"""Prints what Python's codecs read from every byte of the given charsets.

    single_byte_reference.py CODEC...

One line per codec: its name, then 256 code points in decimal, one per byte
in byte order, -1 where the codec leaves the byte undefined. The charset
tests compare the library's generated tables with these lines.
"""

import sys

for codec in sys.argv[1:]:
    points = []
    for byte in range(256):
        try:
            text = bytes([byte]).decode(codec)
        except UnicodeDecodeError:
            points.append(-1)
            continue
        if len(text) != 1:
            sys.exit(f"{codec}: byte {byte} gives {len(text)} characters")
        points.append(ord(text))
    print(codec, *points)
