#!/bin/sh
# Redraws the placeholder pictures of the team contest (icon/playres/) and
# the treasure-box animation (Effects/pk-treasure.gif) with ffmpeg, at the
# sizes the contest windows lay out (the team frames are drawn from SVG by
# scripts/render-pictures.sh). Run from this folder. Words are Chinese, drawn
# in the bold CJK font (fonts-noto-cjk); digits and signs in DejaVu.
set -e
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
CJK=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
OUT=icon/playres

draw() { # name colour size [filters]
    ffmpeg -y -v error -f lavfi -i "color=c=$2:s=$3,format=rgba$4" -frames:v 1 "$OUT/$1"
}
text() { # text size colour
    echo ",drawtext=fontfile=$FONT:text=$1:fontsize=$2:fontcolor=$3:x=(w-tw)/2:y=(h-th)/2"
}
words() { # text size colour [border]
    echo ",drawtext=fontfile=$CJK:text=$1:fontsize=$2:fontcolor=$3$4:x=(w-tw)/2:y=(h-th)/2"
}

for d in 0 1 2 3 4 5 6 7 8 9; do
    draw "Num_$d.png" 0x00000000 33x50 "$(text "$d" 44 0xffc600)"
done
draw add.png 0x00000000 34x34 "$(text + 34 0xffc600)"
draw score.png 0x00000000 63x29 "$(words 积分 22 0xffc600)"
draw PK_progressBar.png 0x00000000 28x28 ",geq=r=255:g=198:b=0:a='if(lt(hypot(X-13.5,Y-13.5),13),255,0)'"
draw PK_Background.png 0x2d275c 1416x800 ",drawbox=x=8:y=8:w=1400:h=784:color=0x4a3f9a:t=6"
draw PK_titile.png 0x00000000 511x240 "$(words 团队对抗 110 0xffc600 :borderw=6:bordercolor=0xd43b39)"
draw PK_VS.png 0x00000000 44x29 "$(words 对 24 0xffc600)"
draw PK_star.png 0x00000000 12x12 ",geq=r=255:g=198:b=0:a='if(lt(abs(X-5.5)+abs(Y-5.5),6),255,0)'"
draw PK_close1.png 0x00000000 7x7 ",geq=r=255:g=255:b=255:a='if(lt(abs(X-Y),1)+lt(abs(X+Y-6),1),255,0)'"
draw PK_close2.png 0x00000000 14x14 ",geq=r=255:g=255:b=255:a='if(lt(abs(X-Y),1.5)+lt(abs(X+Y-13),1.5),255,0)'"
draw openBox_tied.png 0xff9500 138x40 "$(words 开宝箱 22 white)"

# A box rocking from side to side, looping.
BOX='between(X,40+8*mod(N,6),220+8*mod(N,6))*between(Y,60,200)'
ffmpeg -y -v error -f lavfi -i "color=c=0xffc600:s=266x255:rate=10,format=rgb24,geq=r='if($BOX,139+70*lt(Y,90),255)':g='if($BOX,69-10*lt(Y,90),198)':b='if($BOX,19,0)'" \
    -frames:v 12 -loop 0 Effects/pk-treasure.gif
