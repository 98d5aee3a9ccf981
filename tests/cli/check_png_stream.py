#!/usr/bin/env python3
"""Reads a PNG without libpng: exit 0 when its every chunk's CRC holds, its
image data is one zlib stream that ends with the last IDAT chunk and
inflates to the rows the header describes, each row's filter type valid;
otherwise prints why and exits 1. For RGB files of 8 or 16 bits, not
interlaced, as the tool writes them.
"""
import struct
import sys
import zlib


def check(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return "no PNG signature"
    at, data_chunks, names = 8, [], []
    while at < len(data):
        if at + 12 > len(data):
            return "a chunk runs past the end"
        length, name = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(name + body) != crc:
            return f"{name!r} chunk's CRC is wrong"
        names.append(name)
        if name == b"IDAT":
            data_chunks.append(body)
        at += 12 + length
    if names[0] != b"IHDR" or names[-1] != b"IEND":
        return f"chunks {names[0]!r} .. {names[-1]!r}"
    idats = [k for k, name in enumerate(names) if name == b"IDAT"]
    if not idats or idats != list(range(idats[0], idats[-1] + 1)):
        return "the IDAT chunks do not follow one another"
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    if colour != 2 or depth not in (8, 16) or interlace:
        return "not an RGB PNG of 8 or 16 bits, not interlaced"
    stream = zlib.decompressobj()
    rows = stream.decompress(b"".join(data_chunks))
    if not stream.eof or stream.unused_data:
        return "the image data is not one zlib stream ending with the last IDAT"
    row = 1 + width * 3 * depth // 8
    if len(rows) != row * height:
        return f"{len(rows)} bytes of rows, not {row * height}"
    if any(rows[y * row] > 4 for y in range(height)):
        return "a row's filter type is not one of the five"
    return None


if __name__ == "__main__":
    why = check(sys.argv[1])
    if why:
        print(f"{sys.argv[1]}: {why}")
    sys.exit(1 if why else 0)
