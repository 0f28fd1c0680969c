#!/usr/bin/env bash
# Before a test, tools/lane.sh ends the Wine processes that earlier tests left
# running in the lane's prefix and says so; it leaves alone the prefix's own
# services and anything that is not a Wine process. Run in a lane (ctest's
# i686.lanes.leftovers): a Notepad stands for a Virel.exe left behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=${WINEPREFIX:?run in a lane}
work=$(mktemp -d)
sleeper=""
trap '[ -z "$sleeper" ] || kill "$sleeper" 2>/dev/null || true; rm -rf "$work"' EXIT

# The pids of the processes of this prefix whose name is $1.
pids_of() {
    local dir comm
    local -a environment
    for dir in /proc/[0-9]*; do
        mapfile -d '' environment 2>/dev/null <"$dir/environ" || continue
        [[ " ${environment[*]} " == *" WINEPREFIX=$prefix "* ]] || continue
        read -r comm 2>/dev/null <"$dir/comm" || continue
        [ "$comm" != "$1" ] || echo "${dir#/proc/}"
    done
}

failures=0
expect() {
    if eval "$2"; then
        echo "ok: $1"
    else
        echo "FAIL: $1"
        failures=$((failures + 1))
    fi
}

wine notepad </dev/null >/dev/null 2>&1 &
disown
# A Unix process with the prefix in its environment, as a test's helper has.
WINEPREFIX=$prefix sleep 120 &
sleeper=$!
for ((i = 0; i < 600; i++)); do
    [ -z "$(pids_of notepad.exe)" ] || break
    sleep 0.05
done
expect "Notepad runs before the lane's check" '[ -n "$(pids_of notepad.exe)" ]'
services=$(pids_of wineserver64; pids_of wineserver; pids_of services.exe)

# The lane's check as it runs before a test, without its log of the run.
VIREL_LANES_DIR="" CTEST_RESOURCE_GROUP_0_LANES="" VIREL_TEST_PREFIX=$prefix \
    bash "$root/tools/lane.sh" true 2>"$work/said"
cat "$work/said"
expect "the check says that it ended Notepad" 'grep -q "^lane: ended notepad.exe (pid [0-9]*: .*), left running in $prefix by an earlier test$" "$work/said"'
expect "no Notepad runs after the check" '[ -z "$(pids_of notepad.exe)" ]'
expect "the prefix's wineserver and services still run" '[ "$services" = "$(pids_of wineserver64; pids_of wineserver; pids_of services.exe)" ] && [ -n "$services" ]'
expect "a Unix process of the prefix still runs" 'kill -0 "$sleeper"'
expect "the check ended nothing else" '[ "$(grep -c "^lane: ended" "$work/said")" -le 2 ] && ! grep "^lane: ended" "$work/said" | grep -qv -e notepad.exe -e start.exe'

# Nothing is left: a second check ends nothing and says nothing.
VIREL_LANES_DIR="" CTEST_RESOURCE_GROUP_0_LANES="" VIREL_TEST_PREFIX=$prefix \
    bash "$root/tools/lane.sh" true 2>"$work/said"
expect "a second check finds nothing to end" '[ ! -s "$work/said" ]'
[ "$failures" -eq 0 ]
