#!/usr/bin/env bash
# A Wine prefix of its own that reports Windows 7 (6.1), for the tests of the
# paths the program takes on systems older than Windows 8 and Windows 10. ctest
# runs "start" before those tests and "stop" after them (a fixture). The prefix
# has a virtual display of its own, named in PREFIX_DIR/.lane.env for
# tools/lane.sh; the locale comes from the caller, as for the other tests.
# Usage: tools/win7_prefix.sh start|stop PREFIX_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
action=${1:-}
prefix=${2:-}
if [ -z "$prefix" ] || { [ "$action" != start ] && [ "$action" != stop ]; }; then
    echo "usage: $0 start|stop PREFIX_DIR" >&2
    exit 2
fi

export WINEPREFIX=$prefix
# Only this prefix's own wineserver and display are ever told to end.
if [ -d "$prefix" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    if [ -f "$prefix/.lane.env" ]; then
        (source "$prefix/.lane.env" && kill "$VIREL_LANE_XVFB_PID" 2>/dev/null) || true
    fi
fi
rm -rf "$prefix"
[ "$action" = start ] || exit 0

source "$root/tools/wine_env.sh"
# A copy of a prefix booted already (tools/test.sh gives one) saves most of wineboot.
if [ -n "${VIREL_PREFIX_TEMPLATE:-}" ] && [ -d "$VIREL_PREFIX_TEMPLATE" ]; then
    source "$root/tools/wine_lanes.sh"
    virel_prefix_copy "$VIREL_PREFIX_TEMPLATE" "$prefix"
fi
mkdir -p "$prefix"
# A display of its own, as a lane of tools/wine_lanes.sh has: tools/lane.sh
# runs the tests of this prefix on it.
unset DISPLAY
virel_display_start virtual
echo "export DISPLAY=$DISPLAY VIREL_LANE_XVFB_PID=$VIREL_XVFB_PID" >"$prefix/.lane.env"
VIREL_WINEPREFIX=$prefix virel_wine_start
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win7 /f </dev/null >/dev/null 2>&1
# The control copy of the tests: the same exe under another name, run as Windows 10.
wine reg add 'HKCU\Software\Wine\AppDefaults\Virel10.exe' /v Version /t REG_SZ /d win10 /f \
    </dev/null >/dev/null 2>&1
version=$(wine reg query 'HKCU\Software\Wine' /v Version </dev/null 2>/dev/null | tr -d '\r' | awk '/Version/ {print $NF}')
if [ "$version" != win7 ]; then
    echo "win7 prefix: the version reads '$version', not win7" >&2
    exit 1
fi
echo "win7 prefix ready: $prefix"
