#!/usr/bin/env bash
# The test command: installs what is missing, builds both architectures and
# runs every test under Wine on virtual displays, then cleans up; without
# ctest arguments also the short fuzz run and the reproducibility check.
# Usage: tools/test.sh [ctest arguments...], e.g. tools/test.sh -R mapping
#
# The two architectures run at the same time, each in lanes of its own (a
# Wine prefix, wineserver and Xvfb display per lane; tools/wine_lanes.sh), and
# the long folders are split into shards that run in different lanes. On
# machines of eight cores or more the fuzz run and the reproducibility check
# run beside the Wine tests; on smaller ones after them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}

bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" all

source "$root/tools/wine_env.sh"
source "$root/tools/wine_lanes.sh"
run_dir=$(mktemp -d /tmp/virel-test.XXXXXX)
cleanup() {
    virel_lanes_stop "$run_dir/x86"
    virel_lanes_stop "$run_dir/x64"
    rm -rf "$run_dir"
}
trap cleanup EXIT

template=${VIREL_WINEPREFIX:-$run_dir/template}
virel_lane_template "$template"
lanes=$(virel_lane_count)
virel_lanes_start "$run_dir/x86" "$lanes" "$template"
virel_lanes_start "$run_dir/x64" "$lanes" "$template"
export VIREL_PREFIX_TEMPLATE=$template
echo "== tests, x86 and x64 side by side, $lanes lane(s) each"

# run_ctest ARCH ARGS...: one architecture's ctest, its lines marked with the arch.
run_ctest() {
    local arch=$1
    shift
    set -o pipefail
    (cd "$build_root/$arch" &&
        VIREL_LANES_DIR=$run_dir/$arch ctest --output-on-failure -j "$lanes" \
            --resource-spec-file "$run_dir/$arch/lanes.json" "$@") </dev/null 2>&1 |
        tee "$run_dir/$arch.ctest.log" | sed -u "s/^/$arch: /"
}

# The closing line of both architectures together, counted from ctest's own.
summary() {
    local passed=0 failed=0 line ok bad
    for arch in x86 x64; do
        line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$run_dir/$arch.ctest.log" | tail -n 1 || true)
        # ctest arguments that select none of this architecture's tests.
        if [ -z "$line" ] && grep -q '^No tests were found' "$run_dir/$arch.ctest.log"; then
            continue
        fi
        if [ -z "$line" ]; then
            echo "tests: no result from ctest for $arch"
            status=1
            continue
        fi
        bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
        ok=$(( $(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line") - bad ))
        passed=$((passed + ok))
        failed=$((failed + bad))
    done
    echo "ctest: $passed passed, $failed failed"
}

# The whole run (no ctest arguments) also fuzzes briefly and rebuilds Virel.exe
# from a copy of the sources elsewhere to compare the bytes.
host_checks() {
    local status=0
    echo "== fuzzing (short run)"
    bash "$root/tools/fuzz.sh" --smoke </dev/null || status=1
    echo "== reproducible build"
    bash "$root/tools/check_reproducible.sh" --quick </dev/null || status=1
    return $status
}

status=0
host_pid=""
if [ $# -eq 0 ] && [ "$(nproc)" -ge 8 ]; then
    host_checks >"$run_dir/host.log" 2>&1 &
    host_pid=$!
fi
if [ "$VIREL_RUNS_32BIT" = 1 ]; then
    run_ctest x86 "$@" &
else
    echo "== x86: this kernel runs no 32-bit programs: the 32-bit build's Wine tests are left out"
    run_ctest x86 "$@" -LE runs32bit &
fi
x86_pid=$!
run_ctest x64 "$@" &
x64_pid=$!
wait "$x86_pid" || status=1
wait "$x64_pid" || status=1
if [ -n "$host_pid" ]; then
    wait "$host_pid" || status=1
    cat "$run_dir/host.log"
elif [ $# -eq 0 ]; then
    host_checks || status=1
fi
# What the lanes ended before a test: processes earlier tests left running.
for arch in x86 x64; do
    if [ -s "$run_dir/$arch/leftovers.log" ]; then
        echo "== $arch: processes left running by earlier tests, ended before the next test"
        cat "$run_dir/$arch/leftovers.log"
    fi
done
summary
exit $status
