#!/usr/bin/env python3
"""Writes png_editor_*.png: the pixels of png_im_*.png (ImageMagick) with the
chunks an image editor writes by default, in its order: IHDR, iCCP (the sRGB
profile of Debian's icc-profiles-free, or its grey one for grey pictures),
bKGD, pHYs, tIME, a tEXt comment, the image data split into chunks of 8 KiB,
IEND. The pixels are not decoded: the filtered, compressed data are kept as
ImageMagick wrote them.

Run from this folder.
"""
import struct
import zlib


def chunks(data):
    pos = 8
    while pos < len(data):
        length, = struct.unpack('>I', data[pos:pos + 4])
        yield data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)


def editor_png(source, target, profile):
    parts = dict()
    image_data = b''
    for kind, body in chunks(open(source, 'rb').read()):
        if kind == b'IDAT':
            image_data += body
        else:
            parts.setdefault(kind, body)
    ihdr = parts[b'IHDR']
    depth, colour = ihdr[8], ihdr[9]
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr)
    icc = open(profile, 'rb').read()
    out += chunk(b'iCCP', b'ICC profile\x00\x00' + zlib.compress(icc, 9))
    if colour == 3:
        out += chunk(b'PLTE', parts[b'PLTE'])
        out += chunk(b'bKGD', b'\x00')
    elif colour == 0:
        out += chunk(b'bKGD', struct.pack('>H', 0))
    else:
        out += chunk(b'bKGD', struct.pack('>HHH', 0, 0, 0))
    out += chunk(b'pHYs', struct.pack('>IIB', 2835, 2835, 1))
    out += chunk(b'tIME', struct.pack('>HBBBBB', 2026, 12, 14, 9, 30, 0))
    out += chunk(b'tEXt', b'Comment\x00Created with an image editor')
    for start in range(0, len(image_data), 8192):
        out += chunk(b'IDAT', image_data[start:start + 8192])
    out += chunk(b'IEND', b'')
    open(target, 'wb').write(out)
    del depth


ICC = '/usr/share/color/icc/'
for name in ['palette', 'rgb', 'rgb16']:
    editor_png('png_im_%s.png' % name, 'png_editor_%s.png' % name, ICC + 'sRGB.icc')
editor_png('png_im_grey.png', 'png_editor_grey.png', ICC + 'Gray.icc')
