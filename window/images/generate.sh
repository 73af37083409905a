#!/bin/sh
# Draws the beer-label picture and the radiation-sign icon with ImageMagick. The generated files
# are committed beside this script; run it again after changing a drawing.
#   picture.gif          50 x 58, GIF89a, 128-colour palette, interlaced, no transparency
#   picture@2x.gif, picture@3x.gif   the same drawing at two and three times its size, alike, for
#                        screens of that pixel density (phones, Windows at 150 % and 200 %)
#   icon-32.png, icon-16.png   the icon in two sizes, 16 colours each, transparent outside the disc
#   icon-32.gif, icon-16.gif   the same pixels as GIF, which the window reads with the picture's
#                              reader, so that it needs no PNG decoder (the PNGs are for the desktop)
#   icon.ico             both sizes as the Windows executable's icon, 4 bits a pixel (16 colours)
#   icon-192.png, icon-512.png   the icon drawn at the sizes of a phone's home screen and an
#                        installed web app, in full colour with smooth edges
set -eu
cd "$(dirname "$0")"
command -v convert >/dev/null || { echo "generate.sh needs ImageMagick (apt-get install imagemagick)" >&2; exit 1; }
command -v icotool >/dev/null || { echo "generate.sh needs icotool (apt-get install icoutils)" >&2; exit 1; }

# Both drawings are made at eight times their size and scaled down, for smooth edges.
S=8
bold=DejaVu-Sans-Bold

# PNGs without the time they were made, so that drawing them again changes no file.
png_options="-define png:exclude-chunks=date,time"

# The beer label: an upright oval with a gold-brown rim, shaded dark on the right; a red band
# across its top with three small gold emblems; a big red brand word and a small dark word.
# Drawn once for each size, each in one pass, so that the picture at its own size stays as it was.
for scale in 1 2 3; do
    name=picture.gif
    [ $scale -eq 1 ] || name=picture@${scale}x.gif
    convert -size $((50*S))x$((58*S)) xc:white \
        -fill '#6b4a12' -draw "ellipse $((26*S)),$((29*S)) $((24*S)),$((28*S)) 0,360" \
        -fill '#c8962e' -draw "ellipse $((24*S)),$((29*S)) $((23*S)),$((28*S)) 0,360" \
        -fill white -draw "ellipse $((25*S)),$((29*S)) $((20*S)),$((25*S)) 0,360" \
        \( -size $((50*S))x$((58*S)) xc:white -fill '#c4161c' -draw "rectangle 0,$((8*S)) $((50*S)),$((19*S))" \
           \( -size $((50*S))x$((58*S)) xc:none -fill white -draw "ellipse $((25*S)),$((29*S)) $((20*S)),$((25*S)) 0,360" \) \
           -compose DstIn -composite \) -compose Over -composite \
        -fill '#e8c04a' -stroke '#8a6410' -strokewidth $S \
        -draw "circle $((15*S)),$((13*S)) $((17*S)),$((13*S))" \
        -draw "circle $((25*S)),$((12*S)) $((27*S)),$((12*S))" \
        -draw "circle $((35*S)),$((13*S)) $((37*S)),$((13*S))" \
        -stroke none -font $bold -fill '#c4161c' -pointsize $((13*S)) \
        -gravity north -annotate +0+$((23*S)) 'PILS' \
        -fill '#2a2a2a' -pointsize $((6*S)) -annotate +0+$((38*S)) 'BIER' \
        -gravity northwest -filter Box -resize $((50*scale))x$((58*scale))! \
        -alpha off +dither -colors 128 -interlace GIF $name
done

# The radiation warning sign: three yellow blades round a yellow hub on a black disc.
sign() {
    size=$1
    c=$((size*S/2))
    awk -v c="$c" -v S="$S" -v size="$size" 'BEGIN {
        pi = atan2(0, -1); r = c - S/4; inner = size*S*0.16; outer = size*S*0.44
        printf "-fill black -draw \"circle %d,%d %d,%d\" -fill \"#ffd500\"", c, c, c + r, c
        for (k = 0; k < 3; k++) {
            mid = pi/2 + k*2*pi/3
            a1 = mid - pi/6; a2 = mid + pi/6
            printf " -draw \"path '\''M %f,%f L %f,%f A %f,%f 0 0,1 %f,%f L %f,%f A %f,%f 0 0,0 %f,%f Z'\''\"",
                c + inner*cos(a1), c + inner*sin(a1), c + outer*cos(a1), c + outer*sin(a1),
                outer, outer, c + outer*cos(a2), c + outer*sin(a2),
                c + inner*cos(a2), c + inner*sin(a2), inner, inner, c + inner*cos(a1), c + inner*sin(a1)
        }
        printf " -draw \"circle %d,%d %f,%d\"", c, c, c + size*S*0.1, c
    }'
}
for size in 32 16; do
    eval convert -size $((size*S))x$((size*S)) xc:none "$(sign $size)" \
        -filter Box -resize ${size}x${size} -channel A -threshold 50% +channel \
        +dither -colors 16 $png_options PNG8:icon-$size.png
done
for size in 192 512; do
    eval convert -size $((size*S))x$((size*S)) xc:none "$(sign $size)" \
        -filter Box -resize ${size}x${size} $png_options PNG32:icon-$size.png
done
# The icon's transparency is all or nothing, so 16 colours and the one-bit mask hold it whole,
# in the Windows icon and in a GIF alike.
icotool --create --bit-depth=4 --output=icon.ico icon-16.png icon-32.png
for size in 32 16; do
    convert icon-$size.png icon-$size.gif
done
