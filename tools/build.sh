#!/usr/bin/env bash
# Configures and builds Virel for 32-bit x86 (build/x86) and x86-64 (build/x64).
# Usage: tools/build.sh [x86|x64|all]   (default all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}
jobs=$(nproc)

build_one() {
    local arch=$1 toolchain=$2
    local dir=$build_root/$arch
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
              -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$dir" -j "$jobs" -- --no-print-directory
}

case "${1:-all}" in
    x86) build_one x86 mingw-i686.cmake ;;
    x64) build_one x64 mingw-x86_64.cmake ;;
    all)
        # Side by side: most of either build waits on its last links.
        build_one x86 mingw-i686.cmake &
        x86=$!
        build_one x64 mingw-x86_64.cmake &
        x64=$!
        status=0
        wait "$x86" || status=1
        wait "$x64" || status=1
        exit $status
        ;;
    *) echo "usage: $0 [x86|x64|all]" >&2; exit 2 ;;
esac
