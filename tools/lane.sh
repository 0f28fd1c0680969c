#!/usr/bin/env bash
# Runs one ctest test in the lane ctest gave it (see tools/wine_lanes.sh): the
# lane's display and Wine prefix, unless the test brings a prefix of its own
# (VIREL_TEST_PREFIX, with the display named in its .lane.env), after ending
# the Wine processes that earlier tests left running there
# (tools/lane_leftovers.sh). Without lanes (ctest run by hand) the caller's
# DISPLAY and WINEPREFIX serve, and nothing of theirs is ended.
# Usage: tools/lane.sh command [arguments...]
set -euo pipefail
group=${CTEST_RESOURCE_GROUP_0_LANES:-}
if [ -n "$group" ] && [ -n "${VIREL_LANES_DIR:-}" ]; then
    id=${group#id:}
    id=${id%%,*}
    source "$VIREL_LANES_DIR/lane$id.env"
fi
if [ -n "${VIREL_TEST_PREFIX:-}" ]; then
    export WINEPREFIX=$VIREL_TEST_PREFIX
    if [ -f "$VIREL_TEST_PREFIX/.lane.env" ]; then
        source "$VIREL_TEST_PREFIX/.lane.env"
    fi
fi
if { [ -n "$group" ] && [ -n "${VIREL_LANES_DIR:-}" ]; } || [ -n "${VIREL_TEST_PREFIX:-}" ]; then
    # The prefix is this test's alone now: whatever of it still runs was left
    # by an earlier test.
    source "$(dirname "$0")/lane_leftovers.sh"
    virel_end_leftovers "$WINEPREFIX"
fi
if [ -z "$group" ] && [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    # Tests that share one wineserver share its desktop and key state: one at a time.
    exec flock "$WINEPREFIX/.virel-desktop.lock" "$@"
fi
exec "$@"
