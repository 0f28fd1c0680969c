#!/usr/bin/env bash
# Builds the host fuzzers of tests/fuzz (clang, libFuzzer, ASan, UBSan) into
# build/fuzz and runs each of them in turn, printing how many inputs each tried.
# Usage: tools/fuzz.sh [seconds] [name...]
#                                  long run, each fuzzer (or those named: text,
#                                  decode, settings) for <seconds> (default 300);
#                                  the corpus grows in build/fuzz/corpus/
#        tools/fuzz.sh --smoke     the test command's short run: the seeds of
#                                  tests/fuzz/corpus/ and 100000 inputs each (20 s at
#                                  most), with a fixed random seed
# A crashing input is kept in build/fuzz/artifacts/. Exits 1 when any fuzzer fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}
fuzz_dir=$build_root/fuzz

smoke=0
seconds=300
case "${1:-}" in
    --smoke) smoke=1; shift ;;
    "") ;;
    *[!0-9]*) echo "usage: $0 [seconds [name...] | --smoke]" >&2; exit 2 ;;
    *) seconds=$1; shift ;;
esac
only=("$@")

bash "$root/tools/setup.sh"
if ! { [ -f "$fuzz_dir/CMakeCache.txt" ] ||
         cmake -S "$root/tests/fuzz" -B "$fuzz_dir" -DCMAKE_CXX_COMPILER=clang++ >/dev/null; } ||
   ! cmake --build "$fuzz_dir" -j "$(nproc)" -- --no-print-directory >/dev/null; then
    echo "fuzz: the fuzzers did not build: FAILED"
    exit 1
fi

mkdir -p "$fuzz_dir/artifacts" "$fuzz_dir/logs"
passed=0
failed=0
for fuzzer in "$fuzz_dir"/*_fuzz; do
    name=$(basename "$fuzzer" _fuzz)
    if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then
        continue
    fi
    seeds=$root/tests/fuzz/corpus/$name
    log=$fuzz_dir/logs/$name.log
    if [ ! -d "$seeds" ]; then
        echo "fuzz: $name has no seed corpus in tests/fuzz/corpus/$name"
        failed=$((failed + 1))
        continue
    fi
    # New inputs go into the first directory: a scratch one for the short run,
    # the growing corpus for the long one, never the seeds in the repository.
    if [ $smoke -eq 1 ]; then
        corpus=$(mktemp -d)
        limits=(-seed=1 -runs=100000 -max_total_time=20)
    else
        corpus=$fuzz_dir/corpus/$name
        mkdir -p "$corpus"
        limits=(-max_total_time="$seconds")
    fi
    status=0
    "$fuzzer" "${limits[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$fuzz_dir/artifacts/$name-" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
    [ $smoke -eq 0 ] || rm -rf "$corpus"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    if [ $status -eq 0 ] && [ -n "$runs" ]; then
        echo "fuzz: $name tried $runs inputs in ${took:-?} s: ok"
        passed=$((passed + 1))
    else
        echo "fuzz: $name FAILED (exit $status); from $log:"
        grep -E 'fuzz check failed|ERROR:|SUMMARY:|runtime error|Test unit written' "$log" | sed 's/^/    /' || true
        tail -n 20 "$log" | sed 's/^/    /'
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -gt 0 ]
