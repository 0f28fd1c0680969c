#!/usr/bin/env bash
# Builds Virel (32-bit) and starts it under Wine.
#
# Where Wine lists a MIDI IN device, Virel starts plainly: with an X display
# it runs there until you choose 終了 from its tray menu; without one it runs
# on a virtual display, leaves a screenshot of what it shows in
# build/screenshot.png and is stopped again. Its settings file Virel.dat
# lives in run/.
#
# Where Wine lists none (a machine without MIDI hardware, where Virel would
# only show its MIDI IN error box), it shows what Virel does instead: Wine's
# Notepad and Virel.exe on the test-only simulated MIDI devices, the settings
# dialog confirmed with OK, then a phrase played on the simulated keyboard
# that Virel types into Notepad; it ends with the line
#     demo: typed "..."; Notepad shows "..."
# With an X display both windows stay up; without one it runs on a virtual
# display and leaves a picture of each step in build/demo-frames/ and the
# last one in build/screenshot.png. The demonstration's folder is build/demo/:
# a copy of Virel.exe with the simulator beside it and its own Virel.dat;
# build/x86/bin/Virel.exe is not touched.
#
# Usage: tools/run.sh [--demo | --plain]   force either way
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}

mode=auto
case "${1:-}" in
    --demo) mode=demo ;;
    --plain) mode=plain ;;
    "") ;;
    *) echo "usage: $0 [--demo | --plain]" >&2; exit 2 ;;
esac

# setup.sh may generate the ja_JP.UTF-8 locale, which the C library of this
# shell, loaded before, does not see ("setlocale: LC_ALL: cannot change
# locale"): the rest runs in a new shell, which does.
if [ -z "${VIREL_RUN_AFTER_SETUP:-}" ]; then
    bash "$root/tools/setup.sh"
    VIREL_RUN_AFTER_SETUP=1 exec bash "$0" "$@"
fi
unset VIREL_RUN_AFTER_SETUP

source "$root/tools/wine_env.sh"
# The 32-bit build, which runs on every Windows; on a kernel that runs no
# 32-bit programs, the 64-bit one.
arch=x86
[ "$VIREL_RUNS_32BIT" = 1 ] || arch=x64
bash "$root/tools/build.sh" $arch

export VIREL_WINEPREFIX=${VIREL_WINEPREFIX:-$build_root/wineprefix}
interactive=1
[ -n "${DISPLAY:-}" ] || interactive=0
trap virel_wine_stop EXIT
virel_display_start
virel_wine_start
# Wine draws the caption buttons with Marlett, which it does not register by itself.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true

testbin=$build_root/$arch/testbin
if [ $mode = auto ]; then
    # Asked of Wine's own winmm: the simulator lies beside the program, but
    # without the override Wine loads its own.
    count=$(cd "$testbin" && env -u WINEDLLOVERRIDES wine midi_in_count.exe </dev/null 2>/dev/null | tr -d '\r')
    if ! [[ $count =~ ^[0-9]+$ ]]; then
        echo "run: could not ask Wine for its MIDI IN devices; starting Virel plainly"
        mode=plain
    elif [ "$count" -gt 0 ]; then
        echo "run: Wine lists $count MIDI IN device(s); starting Virel"
        mode=plain
    else
        echo "run: Wine lists no MIDI IN device; showing Virel on simulated devices (tools/run.sh --plain starts it as it is)"
        mode=demo
    fi
fi

if [ $mode = demo ]; then
    frames=$build_root/demo-frames
    log=$build_root/demo.log
    args=()
    if [ $interactive -eq 1 ]; then
        args+=(--keep)
    else
        rm -rf "$frames"
        mkdir -p "$frames"
        args+=(--frames "$frames")
    fi
    status=0
    (cd "$testbin" && WINEDLLOVERRIDES=winmm=n,b VIREL_EXE="$build_root/$arch/bin/Virel.exe" \
        wine virel_demo.exe "${args[@]}" "$build_root/demo" </dev/null 2>"$log") || status=$?
    # Wine's sound driver complains of the missing sound card; the rest is ours.
    grep -v '^ALSA lib' "$log" >&2 || true
    if [ $status -ne 0 ]; then
        echo "run: the demonstration failed (exit code $status)" >&2
        exit $status
    fi
    if [ $interactive -eq 1 ]; then
        echo "Notepad and Virel stay up on $DISPLAY; close Notepad and choose 終了 from Virel's tray menu to end."
        wineserver -w
    else
        cp "$(ls "$frames"/*-done.png | tail -n 1)" "$build_root/screenshot.png"
        echo "The demonstration ran on a virtual display; its steps are pictured in $frames, the last in $build_root/screenshot.png"
    fi
    exit 0
fi

mkdir -p "$root/run"
cd "$root/run"
if [ $interactive -eq 1 ]; then
    echo "Virel is running on $DISPLAY (tray menu: 終了 to end it)."
    wine "$build_root/$arch/bin/Virel.exe" </dev/null
    exit 0
fi

wine "$build_root/$arch/bin/Virel.exe" </dev/null >/dev/null 2>&1 &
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
