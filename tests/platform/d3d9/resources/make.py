#!/usr/bin/env python3
# Makes the image files the texture-from-resource tests carry as resources of their test
# program (tests/platform/d3d9/CMakeLists.txt): python3 make.py, in this folder.
import struct, zlib

def png(w, h, rgba):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\0' + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))

def bmp24(w, h, rgb):
    stride = (w * 3 + 3) // 4 * 4
    rows = b''
    for y in reversed(range(h)):
        row = b''.join(bytes((rgb[(y * w + x) * 3 + 2], rgb[(y * w + x) * 3 + 1], rgb[(y * w + x) * 3]))
                       for x in range(w))
        rows += row + b'\0' * (stride - len(row))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + len(info) + len(rows), 0, 0, 54) + info + rows

square = []
for i in range(16):
    square += [(i * 16) % 256, (255 - i * 13) % 256, (i * 37) % 256, 255 - i * 15]
open('square.png', 'wb').write(png(4, 4, square))
open('picture.bmp', 'wb').write(bmp24(5, 3, [(i * 17 + 3) % 256 for i in range(45)]))
