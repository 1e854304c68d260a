#!/bin/sh
# Renders the pictures drawn as SVG into the PNG, ICO and JPEG files the
# resource files compile in. The rendered files are committed beside their
# sources, so a build never needs the renderer; run this after changing an SVG
# (or a line below) and commit both. Needs rsvg-convert (librsvg2-bin, installed
# with apt-get when missing), python3 for the icon files and ffmpeg for JPEG.
set -eu
cd "$(dirname "$0")/.."

if ! command -v rsvg-convert >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then
        apt-get install -y librsvg2-bin || { apt-get update && apt-get install -y librsvg2-bin; }
    else
        echo "render-pictures: rsvg-convert is missing; install librsvg2-bin" >&2
        exit 1
    fi
fi

STATES=scripts/pictures
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# png SOURCE OUTPUT WIDTH HEIGHT [STATE]: STATE names a style sheet in
# scripts/pictures/ (hover) that recolours the source's classes.
png() {
    if [ $# -ge 5 ]; then
        rsvg-convert -s "$STATES/$5.css" -w "$3" -h "$4" "$1" -o "$2"
    else
        rsvg-convert -w "$3" -h "$4" "$1" -o "$2"
    fi
}

# ico SOURCE OUTPUT SIZE...: one 32-bit entry per size, largest first (a plain
# image reader takes the first entry).
ico() {
    src=$1
    out=$2
    shift 2
    files=
    for size in "$@"; do
        rsvg-convert -w "$size" -h "$size" "$src" -o "$TMP/$size.png"
        files="$files $TMP/$size.png"
    done
    # shellcheck disable=SC2086
    python3 scripts/pictures/png2ico.py "$out" $files
}

# jpg SOURCE OUTPUT WIDTH HEIGHT: rendered on white.
jpg() {
    rsvg-convert -b white -w "$3" -h "$4" "$1" -o "$TMP/jpg.png"
    ffmpeg -y -v error -i "$TMP/jpg.png" -q:v 2 "$2"
}

# The product mark, at every size the windows show it.
LOGO=home/resources/icon/logo.svg
png $LOGO home/resources/icon/playres/logo152.png 152 152
png $LOGO home/resources/icon/playres/logo112.png 112 112
png $LOGO home/resources/icon/playres/logo1.png 98 98
png $LOGO context/resources/icon/playres/logo.png 102 102
png $LOGO context/resources/icon/playres/zorv.png 24 24
ico $LOGO home/resources/icon/logo.ico 128 64 48 32 16
ico $LOGO context/resources/icon/playres/zorv.ico 128 64 48 32 16
ico $LOGO tools/setup/Resources/logo.ico 128 64 48 32 16
ico $LOGO tools/copier/Resources/logo.ico 128 64 48 32 16
jpg $LOGO tools/copier/Resources/logo.jpg 128 128

# The banners of the installer and the uninstaller.
jpg tools/setup/Resources/install.svg tools/setup/Resources/install.jpg 750 280
jpg tools/remover/Resources/uninstall.svg tools/remover/Resources/uninstall.jpg 750 280
jpg tools/remover/Resources/uninstallSucc.svg tools/remover/Resources/uninstallSucc.jpg 750 280

# The home window's title-bar buttons: normal and under the pointer.
A=context/resources/icon/playres
H=home/resources/icon/playres
for glyph in min max close; do
    png $A/$glyph.svg $A/$glyph.png 24 24
    png $A/$glyph.svg $H/$glyph-hover.png 24 24 hover
done
png $H/restore.svg $H/restore.png 24 24
png $H/restore.svg $H/restore-hover.png 24 24 hover

# Shared pictures of the client.
png $A/back.svg $A/back.png 24 24
png $A/default_avatar.svg $A/default_avatar.png 24 24
png $A/offline.svg $A/offline.png 420 260

# The in-class windows' pictures.
C=classroom/resources/icon/playres
# pictures.txt: one line per picture, NAME WIDTH HEIGHT, drawn from NAME.svg.
while read -r name width height; do
    [ -n "$name" ] || continue
    png $C/$name.svg $C/$name.png "$width" "$height"
done <$C/pictures.txt
