#!/usr/bin/env python3
"""Writes the hand-made pictures of this folder: kinds no common tool here writes.

Run from this folder; it reads src.ppm (41 x 29, written by ImageMagick) and
jpeg_baseline.jpg.
"""
import struct
import zlib


def read_ppm(name):
    data = open(name, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, depth, colour, pixel_rows, bytes_per_pixel, before=b'', after=b'', interlace=False):
    if interlace:
        raw = b''
        for x0, y0, dx, dy in ADAM7:
            for y in range(y0, height, dy):
                row = b''.join(pixel_rows[y][x * bytes_per_pixel:(x + 1) * bytes_per_pixel]
                               for x in range(x0, width, dx))
                if row:
                    raw += b'\0' + row
    else:
        raw = b''.join(b'\0' + row for row in pixel_rows)
    header = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 1 if interlace else 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + before + chunk(b'IDAT', zlib.compress(raw, 9)) +
            after + chunk(b'IEND', b''))


width, height, rows = read_ppm('src.ppm')

# 16-bit RGB whose one transparent colour (tRNS) is the colour of the top left pixel.
rgb16 = [b''.join(struct.pack('>HHH', *(v * 257 for v in row[x * 3:x * 3 + 3])) for x in range(width))
         for row in rows]
key = rgb16[0][:6]
trns = chunk(b'tRNS', key)
open('png_rgb16_key.png', 'wb').write(png(width, height, 16, 2, rgb16, 6, trns))
open('png_rgb16_key_interlaced.png', 'wb').write(png(width, height, 16, 2, rgb16, 6, trns, interlace=True))
text = chunk(b'tEXt', b'Comment\0district plan')
open('png_rgb16_key_text.png', 'wb').write(png(width, height, 16, 2, rgb16, 6, trns, after=text))

# 16-bit grey with a transparent grey, and a gamma chunk.
grey16 = [b''.join(struct.pack('>H', (row[x * 3] * 30 + row[x * 3 + 1] * 59 + row[x * 3 + 2] * 11) // 100 * 257)
                   for x in range(width)) for row in rows]
gamma = chunk(b'gAMA', struct.pack('>I', 45455))
open('png_grey16_key_gamma.png', 'wb').write(
    png(width, height, 16, 0, grey16, 2, gamma + chunk(b'tRNS', grey16[0][:2])))

# 8-bit RGB with international and compressed text.
itxt = chunk(b'iTXt', b'Title\0\0\0ja\0' + '表題'.encode() + b'\0' + '地区の地図'.encode())
ztxt = chunk(b'zTXt', b'Description\0\0' + zlib.compress(b'a plan of the district'))
open('png_itxt_ztxt.png', 'wb').write(png(width, height, 8, 2, rows, 3, itxt, ztxt))


def bmp(info, pixel_data, palette=b''):
    offset = 14 + len(info) + len(palette)
    return b'BM' + struct.pack('<IHHI', offset + len(pixel_data), 0, 0, offset) + info + palette + pixel_data


def info40(w, h, bits, compression, image_size=0, colours=0):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, compression, image_size, 2835, 2835, colours, 0)


def padded(row):
    return row + b'\0' * (-len(row) % 4)


bgr = [b''.join(row[x * 3:x * 3 + 3][::-1] for x in range(width)) for row in rows]

# 24 bits, rows stored top first (a negative height).
open('bmp_topdown.bmp', 'wb').write(bmp(info40(width, -height, 24, 0), b''.join(padded(r) for r in bgr)))

# 16 bits 5-6-5 with bit fields after a 40-byte header.
def rgb565(r, g, b):
    return struct.pack('<H', (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)


rows565 = [padded(b''.join(rgb565(*row[x * 3:x * 3 + 3]) for x in range(width))) for row in rows]
masks = struct.pack('<III', 0xf800, 0x07e0, 0x001f)
open('bmp_16_bitfields_v3.bmp', 'wb').write(
    bmp(info40(width, height, 16, 3) + masks, b''.join(reversed(rows565))))

# 32 bits without compression (the fourth byte unused).
rows32 = [b''.join(row[x * 3:x * 3 + 3][::-1] + b'\0' for x in range(width)) for row in rows]
open('bmp_32.bmp', 'wb').write(bmp(info40(width, height, 32, 0), b''.join(reversed(rows32))))

# 4 bits run-length coded (RLE4): 16 greys, runs and absolute pieces, an
# end-of-line code after each row and the end-of-bitmap code.
levels = [[(row[x * 3] * 30 + row[x * 3 + 1] * 59 + row[x * 3 + 2] * 11) // 100 // 16 for x in range(width)]
          for row in rows]
palette = b''.join(bytes((v * 17, v * 17, v * 17, 0)) for v in range(16))
codes = b''
for line in reversed(levels):
    x = 0
    while x < width:
        run = 1
        while x + run < width and line[x + run] == line[x] and run < 255:
            run += 1
        if run >= 3 or width - x < 3:
            codes += bytes((run, line[x] << 4 | line[x]))
            x += run
        else:
            piece = line[x:x + min(8, width - x)]
            if len(piece) < 3:
                codes += bytes((len(piece), piece[0] << 4 | piece[0]))
                x += 1 if len(piece) == 1 else 0
                if len(piece) == 1:
                    continue
                piece = piece[1:]
                codes += bytes((1, piece[0] << 4 | piece[0]))
                x += 1
                continue
            packed = bytes((piece[i] << 4 | (piece[i + 1] if i + 1 < len(piece) else 0))
                           for i in range(0, len(piece), 2))
            codes += bytes((0, len(piece))) + packed + b'\0' * (len(packed) % 2)
            x += len(piece)
    codes += b'\0\0'
codes += b'\0\1'
open('bmp_rle4.bmp', 'wb').write(bmp(info40(width, height, 4, 2, len(codes), 16), codes, palette))

# JPEG frames no decoder here reads, their marker or precision changed in a
# baseline file: lossless (SOF3), hierarchical (SOF5) and 12-bit (SOF1 with a
# precision of 12).
baseline = bytearray(open('jpeg_baseline.jpg', 'rb').read())
sof = baseline.index(b'\xff\xc0')
for name, marker, precision in (('jpeg_lossless.jpg', 0xc3, 8), ('jpeg_hierarchical.jpg', 0xc5, 8),
                                ('jpeg_12bit.jpg', 0xc1, 12)):
    changed = bytearray(baseline)
    changed[sof + 1] = marker
    changed[sof + 4] = precision
    open(name, 'wb').write(changed)

# A GIF whose first image covers part of its logical screen: gif_plain.gif's
# screen made larger and its image moved in from the corner.
gif = bytearray(open('gif_plain.gif', 'rb').read())
table = 3 << ((gif[10] & 7) + 1) if gif[10] & 0x80 else 0
pos = 13 + table
while gif[pos] == 0x21:  # extensions before the image
    pos += 2
    while gif[pos]:
        pos += gif[pos] + 1
    pos += 1
assert gif[pos] == 0x2c
gif[6:10] = struct.pack('<HH', width + 9, height + 7)
gif[pos + 1:pos + 5] = struct.pack('<HH', 4, 5)
open('gif_part_of_screen.gif', 'wb').write(gif)

# A progressive JPEG of one scan more than libjpeg's tools write (100):
# bound_jpeg_grey_100_scans.jpg with its last scan (a refining bit of
# coefficients 35 to 63) again before its end-of-image marker.
progressive = open('bound_jpeg_grey_100_scans.jpg', 'rb').read()
last_scan = progressive.rindex(b'\xff\xda')
open('jpeg_101_scans.jpg', 'wb').write(progressive[:-2] + progressive[last_scan:])

# An RLE8 bitmap of an end-of-row code a row and no pixel: every row holds a
# code, none of its pixels.
codes = b'\0\0' * height + b'\0\1'
grey2 = bytes((0, 0, 0, 0, 255, 255, 255, 0))
open('bmp_rle8_rows_without_pixels.bmp', 'wb').write(bmp(info40(width, height, 8, 1, len(codes), 2), codes, grey2))
