#!/usr/bin/env bash
# Builds the 32-bit x86 tree and runs every benchmark in it (testbin/bench_*.exe)
# under Wine on a virtual display with a prefix of its own; each prints its figures.
# Usage: tools/bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}

bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" x86

source "$root/tools/wine_env.sh"
trap virel_wine_stop EXIT
virel_display_start virtual
virel_wine_start

status=0
cd "$build_root/x86/testbin"
shopt -s nullglob
benchmarks=(bench_*.exe)
if [ ${#benchmarks[@]} -eq 0 ]; then
    echo "bench: no benchmarks in $build_root/x86/testbin" >&2
    exit 1
fi
for exe in "${benchmarks[@]}"; do
    echo "== $exe"
    WINEDLLOVERRIDES="winmm=n,b" wine "./$exe" </dev/null || { echo "bench: $exe failed" >&2; status=1; }
done
exit $status
