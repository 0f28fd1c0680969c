#!/usr/bin/env bash
# Makes the animated picture of the run command's demonstration from the
# frames that tests/demo/tool/virel_demo.exe leaves with --frames: each frame
# cut to the part of the screen that frames.txt names on its first line, with
# its line of frames.txt as a caption below, shown for a time that suits what
# it shows; then reduced to few colours so that it stays small.
# Each line of frames.txt holds the file, the English caption and the
# Japanese one; "ja" takes the Japanese captions, for the Japanese guide.
# Usage: tools/demo_gif.sh FRAMES_DIR OUTPUT.gif [ja]   (tools/screenshots.sh runs it)
set -euo pipefail
frames=$1
output=$2
language=${3:-en}
font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
[ -f "$font" ] || font=DejaVu-Sans

area=$(sed -n 's/^area\t//p' "$frames/frames.txt")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
args=()
while IFS=$'\t' read -r file caption caption_ja; do
    [ "$file" != area ] || continue
    [ "$language" != ja ] || caption=$caption_ja
    case "$file" in
        *-settings.png) delay=250 ;;
        *-notes.png) delay=350 ;;
        *-notepad.png) delay=150 ;;
        *-pedal.png) delay=110 ;;
        *-done.png) delay=500 ;;
        *) delay=45 ;;
    esac
    convert "$frames/$file" -crop "$area" +repage \
        -background '#202020' -fill white -font "$font" -pointsize 17 \
        -gravity south -splice 0x40 -annotate +0+10 "$caption" "$scratch/$file"
    args+=(-delay "$delay" "$scratch/$file")
done <"$frames/frames.txt"
convert "${args[@]}" -loop 0 -dither None -colors 48 -layers OptimizeFrame -layers OptimizeTransparency "$output"
echo "demo gif: $output ($(stat -c %s "$output") bytes, $(( ${#args[@]} / 3 )) frames)"
