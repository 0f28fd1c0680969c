#!/usr/bin/env bash
# Regenerates the screenshots in docs/: the settings dialog for controllers and
# for notes, the key change dialog, both probe popups, the MIDI IN error box,
# the tray icon with its menu and with its tooltip (a device open), as Virel
# shows them under Wine (Japanese locale, Noto CJK) on a virtual display. It
# runs the test that is left out of the regular run (DISABLED_Screenshots in
# test_ui.exe), which cuts each picture out of the screen with ImageMagick's
# import. The tray pictures hold only what Windows draws alike (the menu, the
# tooltip), not Wine's tray strip. Wine draws the
# tray menu too narrow for its first item; that test takes the picture from
# the same menu with blank room after the item's text, so that the menu shows
# whole; here it is enlarged to twice its size, pixel for pixel, to be legible.
# docs/icon.png is the program's icon itself (both sizes of virel.ico, the
# large one enlarged as well).
# Then docs/demo.gif, the README's animated picture, and docs/demo-ja.gif, the
# same with Japanese captions for the Japanese guide: the run command's
# demonstration (virel_demo.exe) leaves a picture of each step, which
# tools/demo_gif.sh puts together.
# Usage: tools/screenshots.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}

bash "$root/tools/setup.sh"
source "$root/tools/wine_env.sh"
# The 32-bit tree; on a kernel that runs no 32-bit programs, the 64-bit one.
arch=x86
[ "$VIREL_RUNS_32BIT" = 1 ] || arch=x64
bash "$root/tools/build.sh" $arch

source "$root/tools/wine_env.sh"
trap virel_wine_stop EXIT
virel_display_start virtual
virel_wine_start
# Wine draws the caption buttons and the menu's close bitmap with Marlett,
# which this Wine does not register by itself; the fresh prefix gets it.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

mkdir -p "$root/docs"
cd "$build_root/$arch/testbin"
VIREL_SCREENSHOT_DIR="$root/docs" VIREL_EXE="$build_root/$arch/bin/Virel.exe" WINEDLLOVERRIDES="winmm=n,b" \
    wine test_ui.exe --gtest_also_run_disabled_tests --gtest_filter='DISABLED_Screenshots.*' </dev/null
mogrify -filter point -resize 200% -strip "$root/docs/tray-menu.png"
convert "$build_root/$arch/res/virel.ico[0]" -filter point -resize 200% "$build_root/$arch/res/virel.ico[1]" \
    -background none -gravity center +append -strip "$root/docs/icon.png"

frames=$(mktemp -d)
trap 'rm -rf "$frames"; virel_wine_stop' EXIT
WINEDLLOVERRIDES="winmm=n,b" VIREL_EXE="$build_root/$arch/bin/Virel.exe" \
    wine virel_demo.exe --frames "$frames" "$build_root/demo" </dev/null 2>/dev/null
bash "$root/tools/demo_gif.sh" "$frames" "$root/docs/demo.gif"
bash "$root/tools/demo_gif.sh" "$frames" "$root/docs/demo-ja.gif" ja
ls -1 "$root"/docs/*.png "$root"/docs/*.gif
