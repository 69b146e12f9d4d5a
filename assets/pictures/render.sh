#!/bin/sh
# Regenerates every PNG of this folder from its SVG source.
# Needs rsvg-convert (Debian package librsvg2-bin) and python3.
# Safe to run again: a PNG is only replaced when its bytes change.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name of the PNG, SVG source, size in pixels, kind (rgba or rgb)
jobs='
cancel_icon.png       cancel_icon.svg      32  rgba
folder_icon.png       folder_icon.svg      32  rgba
folder_row_icon.png   folder_row_icon.svg  16  rgba
file_icon.png         file_icon.svg        32  rgba
file_row_icon.png     file_row_icon.svg    16  rgba
options_icon.png      options_icon.svg     32  rgba
start_icon.png        start_icon.svg       32  rgba
queue_icon.png        queue_icon.svg       32  rgba
processing_icon.png   processing_icon.svg  32  rgba
app_icon_16.png       app_icon.svg         16  rgba
app_icon_24.png       app_icon_24.svg      24  rgba
app_icon_32.png       app_icon.svg         32  rgba
app_icon_48.png       app_icon.svg         48  rgba
app_icon_128.png      app_icon.svg        128  rgba
app_icon_16_rgb.png   app_icon.svg         16  rgb
app_icon_24_rgb.png   app_icon_24.svg      24  rgb
app_icon_32_rgb.png   app_icon.svg         32  rgb
app_icon_48_rgb.png   app_icon.svg         48  rgb
'

# Rewrites a PNG as 8 bits per channel, RGBA (colour type 6) or RGB
# (colour type 2, composed on white), and checks its size.
cat > "$work/normalise.py" <<'PY'
import struct, sys, zlib

def chunks(data):
    pos = 8
    while pos < len(data):
        length, = struct.unpack('>I', data[pos:pos + 4])
        yield data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length

def decode(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit(path + ': not a PNG file')
    idat = b''
    for kind, body in chunks(data):
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        sys.exit('%s: unexpected PNG layout (depth %d, colour type %d)' % (path, depth, colour))
    bpp = 4 if colour == 6 else 3
    stride = width * bpp
    raw = zlib.decompress(idat)
    pixels = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        filt = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if filt == 1:
                line[x] = (line[x] + a) & 255
            elif filt == 2:
                line[x] = (line[x] + b) & 255
            elif filt == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        pixels += line
        prev = line
    if bpp == 3:
        pixels = bytearray(b''.join(bytes(pixels[i:i + 3]) + b'\xff' for i in range(0, len(pixels), 3)))
    return width, height, pixels

def encode(path, width, height, pixels, colour):
    bpp = 4 if colour == 6 else 3
    stride = width * bpp
    raw = b''.join(b'\0' + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(height))
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n')
        out.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, colour, 0, 0, 0)))
        out.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        out.write(chunk(b'IEND', b''))

src, dst, size, kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
width, height, pixels = decode(src)
if (width, height) != (size, size):
    sys.exit('%s: %dx%d instead of %dx%d' % (src, width, height, size, size))
if kind == 'rgb':
    rgb = bytearray()
    for i in range(0, len(pixels), 4):
        r, g, b, a = pixels[i:i + 4]
        rgb += bytes(((r * a + 255 * (255 - a) + 127) // 255,
                      (g * a + 255 * (255 - a) + 127) // 255,
                      (b * a + 255 * (255 - a) + 127) // 255))
    encode(dst, width, height, rgb, 2)
else:
    encode(dst, width, height, pixels, 6)
PY

echo "$jobs" | while read -r png svg size kind; do
  [ -n "$png" ] || continue
  rsvg-convert --width="$size" --height="$size" --format=png "$svg" --output="$work/raw.png"
  python3 "$work/normalise.py" "$work/raw.png" "$work/$png" "$size" "$kind"
  if cmp -s "$work/$png" "$png"; then
    echo "unchanged  $png"
  else
    mv "$work/$png" "$png"
    echo "written    $png"
  fi
done

# Final check of every picture header: 8 bits per channel, RGBA (RGB for *_rgb.png).
python3 - <<'PY'
import glob, struct, sys
bad = 0
for path in sorted(glob.glob('*.png')):
    head = open(path, 'rb').read(29)
    width, height, depth, colour = struct.unpack('>IIBB', head[16:26])
    want = 2 if path.endswith('_rgb.png') else 6
    if head[12:16] != b'IHDR' or depth != 8 or colour != want:
        print('bad header:', path, depth, colour)
        bad = 1
sys.exit(bad)
PY
echo "all pictures are 8 bits per channel"
