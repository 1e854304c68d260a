#!/bin/sh
# Redraws the placeholder pictures of the lesson review (icon/playres/): the
# lit and grey rating stars and the reward coin, with ffmpeg. Run from this
# folder.
set -e
OUT=icon/playres

# star colour: a five-pointed star, one spike up, transparent outside.
star() { # name r g b
    A="atan2(X-15.5,16.5-Y)"
    T="mod($A/(2*PI)*5+5,1)"
    R="15-8.5*(1-abs(2*$T-1))"
    ffmpeg -y -v error -f lavfi -i "color=c=black:s=32x32,format=rgba,geq=r=$2:g=$3:b=$4:a='if(lte(hypot(X-15.5,Y-16.5),$R),255,0)'" \
        -frames:v 1 "$OUT/$1"
}
star star-yellow.png 255 198 0
star star-grey.png 220 223 230
ffmpeg -y -v error -f lavfi -i "color=c=black:s=24x24,format=rgba,geq=r='if(lt(hypot(X-11.5,Y-11.5),8),255,230)':g='if(lt(hypot(X-11.5,Y-11.5),8),200,160)':b=20:a='if(lt(hypot(X-11.5,Y-11.5),11.5),255,0)'" \
    -frames:v 1 "$OUT/coin.png"
