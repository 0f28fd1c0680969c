#!/usr/bin/env bash
# The test command: installs what is missing, builds both architectures and
# runs every test under Wine on a virtual display, then cleans up; without
# ctest arguments also the short fuzz run and the reproducibility check.
# Usage: tools/test.sh [ctest arguments...], e.g. tools/test.sh -R mapping
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}

bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" all

source "$root/tools/wine_env.sh"
trap virel_wine_stop EXIT
virel_display_start virtual
virel_wine_start

status=0
for arch in x86 x64; do
    echo "== tests, $arch"
    (cd "$build_root/$arch" && ctest --output-on-failure -j "$(nproc)" "$@") </dev/null || status=1
done
# The whole run (no ctest arguments) also fuzzes briefly and rebuilds Virel.exe
# from a copy of the sources elsewhere to compare the bytes.
if [ $# -eq 0 ]; then
    echo "== fuzzing (short run)"
    bash "$root/tools/fuzz.sh" --smoke </dev/null || status=1
    echo "== reproducible build"
    bash "$root/tools/check_reproducible.sh" --quick </dev/null || status=1
fi
exit $status
