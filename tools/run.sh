#!/usr/bin/env bash
# Builds Virel (32-bit) and starts it under Wine. With an X display, Virel runs
# there until you choose 終了 from its tray menu. Without one, it runs on a
# virtual display, leaves a screenshot of what it shows in build/screenshot.png
# and is stopped again. Its settings file Virel.dat lives in run/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}

bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" x86

source "$root/tools/wine_env.sh"
export VIREL_WINEPREFIX=${VIREL_WINEPREFIX:-$build_root/wineprefix}
interactive=1
[ -n "${DISPLAY:-}" ] || interactive=0
trap virel_wine_stop EXIT
virel_display_start
virel_wine_start
# Wine draws the caption buttons with Marlett, which it does not register by itself.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true

mkdir -p "$root/run"
cd "$root/run"
if [ $interactive -eq 1 ]; then
    echo "Virel is running on $DISPLAY (tray menu: 終了 to end it)."
    wine "$build_root/x86/bin/Virel.exe" </dev/null
    exit 0
fi

wine "$build_root/x86/bin/Virel.exe" </dev/null >/dev/null 2>&1 &
virel_pid=$!
# The settings dialog opens at every start; wait for it to be drawn.
for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q 'Virel'; then
        sleep 1
        break
    fi
    sleep 0.2
done
import -window root "$build_root/screenshot.png"
echo "Virel ran on a virtual display; what it showed is in $build_root/screenshot.png"
kill "$virel_pid" 2>/dev/null || true
