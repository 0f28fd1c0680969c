#!/usr/bin/env bash
# A Wine prefix of its own that reports Windows 7 (6.1), for the tests of the
# paths the program takes on systems older than Windows 8 and Windows 10. ctest
# runs "start" before those tests and "stop" after them (a fixture); the display
# and the locale come from the caller, as for the other tests.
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
# Only this prefix's own wineserver is ever told to end.
[ ! -d "$prefix" ] || wineserver -k </dev/null >/dev/null 2>&1 || true
rm -rf "$prefix"
[ "$action" = start ] || exit 0

source "$root/tools/wine_env.sh"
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
