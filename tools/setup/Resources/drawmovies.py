#!/usr/bin/env python3
# Redraws the installer's placeholder movies (installProg.gif, installSuc.gif,
# installFal.gif): small frames that the window scales to 750 x 280. Run it in
# this folder. The GIF is written without compression (a clear code before the
# table grows past 8-bit codes), which every decoder reads.
import struct
def lzw_uncompressed(pixels, min_code=7):
    clear = 1 << min_code; end = clear + 1
    # code width min_code+1 = 8 bits; clear every 125 pixels so the table never grows past 8 bits
    codes = []
    for i, p in enumerate(pixels):
        if i % 125 == 0: codes.append(clear)
        codes.append(p)
    codes.append(end)
    out = bytearray(); acc = 0; n = 0
    for c in codes:
        acc |= c << n; n += 8
        while n >= 8:
            out.append(acc & 0xff); acc >>= 8; n -= 8
    if n: out.append(acc & 0xff)
    return bytes(out)
def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i+255]; out.append(len(chunk)); out += chunk
    out.append(0); return bytes(out)
def write(fname, w, h, frames, palette):
    pal = bytearray()
    for c in palette: pal += bytes(c)
    pal += bytes(3 * (128 - len(palette)))
    out = bytearray(b'GIF89a') + struct.pack('<HHBBB', w, h, 0xF6, 0, 0) + pal
    out += b'\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00'
    for f in frames:
        out += b'\x21\xf9\x04\x00' + struct.pack('<H', 20) + b'\x00\x00'
        out += b'\x2c' + struct.pack('<HHHHB', 0, 0, w, h, 0)
        out.append(7); out += blocks(lzw_uncompressed(f))
    out += b'\x3b'
    open(fname, 'wb').write(out)
W, H = 250, 94
pal = [(17,190,152),(255,255,255),(10,140,110),(230,80,80)]
def frame(k, color, n):
    px = []
    for y in range(H):
        for x in range(W):
            band = (x // 20 + k) % n == 0 and 40 < y < 54
            px.append(color if band else (2 if (x + y + k * 10) % 97 < 3 else 0))
    return px
write('installProg.gif', W, H, [frame(k, 1, 6) for k in range(6)], pal)
write('installSuc.gif', W, H, [frame(k, 1, 3) for k in range(3)], pal)
write('installFal.gif', W, H, [frame(k, 3, 3) for k in range(2)], pal)
