#!/bin/sh
# Draws the Windows bitmap reader's test pictures with ImageMagick, a writer
# other than the tests' own. The results are committed; run this again only
# to change a fixture, then check the tests that read it.
# Usage: tests/data/bmp/make_fixtures.sh
set -eu
cd "$(dirname "$0")"

# Four flat quadrants, 7 x 4: red (3 wide) and green (4 wide) above, blue and
# yellow below. Red against blue shows a swapped colour order, top against
# bottom a flipped row order, and 7 pixels leave every bit depth a row that
# needs padding.
quadrants() {
  convert \( -size 3x2 xc:'#FF0000' -size 4x2 xc:'#00FF00' +append \) \
          \( -size 3x2 xc:'#0000FF' -size 4x2 xc:'#FFFF00' +append \) \
          -append "$@"
}
quadrants -type TrueColor -compress None BMP3:rgb24.bmp  # 40-byte header, 24 bits
quadrants -type Palette -compress None BMP3:palette4.bmp  # 4 bits, 16-colour palette
quadrants -define bmp:subtype=RGB565 BMP:masks16.bmp      # V5 header, 5-6-5 masks
# V5 header, 32 bits with an alpha mask; the alpha (half) is not drawn.
quadrants -alpha set -channel A -evaluate set 50% +channel BMP:masks32.bmp

# Two colours, 1 bit: white at the top-left corner of black, 5 x 3.
convert -size 5x3 xc:black -fill white -draw "point 0,0" -type Bilevel BMP3:bilevel1.bmp

# 8 bits takes more than 16 colours: a 20 x 2 ramp, red rising left to right
# in steps of 13 over a black bottom row.
python3 - <<'PY'
ramp = ["%d,0,0" % (13 * x) for x in range(20)]
with open("ramp.txt", "w") as f:
    f.write("# ImageMagick pixel enumeration: 20,2,255,srgb\n")
    for x, c in enumerate(ramp):
        f.write("%d,0: (%s)\n" % (x, c))
    for x in range(20):
        f.write("%d,1: (0,0,0)\n" % x)
PY
convert txt:ramp.txt -type Palette -compress None BMP3:palette8.bmp
convert txt:ramp.txt -type Palette -compress RLE BMP3:rle8.bmp  # run-length coded
rm ramp.txt

# Formats the picture loader must refuse unread, each a red 16 x 16 square
# that their own decoders would show.
mkdir -p other
for format in ico gif png tif; do
  convert -size 16x16 xc:red -strip "other/red.$format"
done
