#!/usr/bin/env python3
"""Generates the tables of the single-byte charsets from glibc's iconv.

    sbcsgen.py --charsets VorskCharset/data/single-byte-charsets.txt --out FILE

writes FILE, a C++ header holding, for every charset of the list, the code
points of its bytes 0x80-0xFF in the form VorskSingleByte.cpp builds its
tables from (the way back is inverted there, at compile time). Each byte is
converted alone, through glibc's own iconv(3) called with ctypes, so the
source is the C library's converters (libc6's gconv modules, LGPL-2.1+); a
byte the converter refuses is undefined and gives U+0020, as in the
library's other tables. The generator fails when a charset is missing, when
its lower half is not ASCII, or when a byte gives more than one character or
one outside the Basic Multilingual Plane. Two runs over the same C library
give the same file.
"""

import argparse
import ctypes
import os
import sys

UNDEFINED = 0x0020


class Iconv:
    """glibc's iconv(3), one converter per charset, into UTF-32LE."""

    def __init__(self):
        libc = ctypes.CDLL(None, use_errno=True)
        self.open = libc.iconv_open
        self.open.restype = ctypes.c_void_p
        self.open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.convert = libc.iconv
        self.convert.restype = ctypes.c_size_t
        self.convert.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                                 ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
        self.close = libc.iconv_close
        self.close.argtypes = [ctypes.c_void_p]
        self.handles = []

    def decoder(self, charset):
        """A function giving the characters of one byte of charset, or None
        where the converter refuses the byte."""
        handle = self.open(b"UTF-32LE", charset.encode("ascii"))
        if handle is None or handle == ctypes.c_void_p(-1).value:
            sys.exit(f"sbcsgen: glibc's iconv has no converter for {charset}")
        self.handles.append(handle)
        failed = ctypes.c_size_t(-1).value

        def decode(byte):
            # Every byte starts from the initial state.
            self.convert(handle, None, None, None, None)
            source = ctypes.create_string_buffer(bytes([byte]), 1)
            target = ctypes.create_string_buffer(64)
            source_at = ctypes.c_char_p(ctypes.addressof(source))
            source_left = ctypes.c_size_t(1)
            target_at = ctypes.c_char_p(ctypes.addressof(target))
            target_left = ctypes.c_size_t(len(target))
            if self.convert(handle, ctypes.byref(source_at), ctypes.byref(source_left), ctypes.byref(target_at),
                            ctypes.byref(target_left)) == failed or source_left.value != 0:
                return None
            # A converter that composes characters (CP1255, CP1258) holds the
            # last one back until it is told the text has ended.
            if self.convert(handle, None, None, ctypes.byref(target_at), ctypes.byref(target_left)) == failed:
                return None
            return target.raw[:len(target) - target_left.value].decode("utf-32-le")

        return decode

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        for handle in self.handles:
            self.close(handle)


def read_charsets(path):
    charsets = []
    with open(path, encoding="ascii") as lines:
        for number, line in enumerate(lines, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            if len(fields) != 3:
                sys.exit(f"{path}:{number}: expected an id, an iconv name and a Python codec")
            charsets.append((int(fields[0]), fields[1]))
    ids = [charset_id for charset_id, _ in charsets]
    if len(set(ids)) != len(ids):
        sys.exit(f"{path}: an id is listed twice")
    return charsets


def high_half(iconv, charset):
    decode = iconv.decoder(charset)
    for byte in range(0x80):
        if decode(byte) != chr(byte):
            sys.exit(f"sbcsgen: byte 0x{byte:02X} of {charset} is not ASCII")
    high = []
    for byte in range(0x80, 0x100):
        text = decode(byte)
        if text is None:
            high.append(UNDEFINED)
        elif len(text) != 1 or ord(text) > 0xFFFF:
            sys.exit(f"sbcsgen: byte 0x{byte:02X} of {charset} gives {text!r}, not one BMP character")
        else:
            high.append(ord(text))
    return high


def render(charsets, iconv):
    version = os.confstr("CS_GNU_LIBC_VERSION") if "CS_GNU_LIBC_VERSION" in os.confstr_names else "glibc"
    out = [
        "// Generated at build time by VorskCharset/tools/sbcsgen.py from the iconv",
        f"// converters of {version}. Do not edit.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstdint>",
        "",
        "namespace VorskCharset::Conv::Detail::Generated {",
        "",
        "struct SingleByteCharset {",
        "    std::int32_t id;",
        "    // Bytes 0x80-0xFF; the lower half is ASCII, undefined bytes give U+0020.",
        "    std::array<char16_t, 128> high;",
        "};",
        "",
        "inline constexpr SingleByteCharset SINGLE_BYTE_CHARSETS[] = {",
    ]
    for charset_id, name in charsets:
        out.append(f"    {{{charset_id}, {{  // {name}")
        high = high_half(iconv, name)
        for row in range(0, 128, 8):
            cells = ", ".join(f"0x{c:04X}" for c in high[row:row + 8])
            out.append(f"        {cells},  // {0x80 + row:02X}")
        out.append("    }},")
    out += ["};", "", "} // namespace VorskCharset::Conv::Detail::Generated", ""]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--charsets", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with Iconv() as iconv:
        text = render(read_charsets(args.charsets), iconv)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    # Written through a temporary file, so an interrupted run leaves no
    # half header that the next build would take as current.
    temporary = args.out + ".tmp"
    with open(temporary, "w", encoding="ascii") as header:
        header.write(text)
    os.replace(temporary, args.out)


if __name__ == "__main__":
    main()
