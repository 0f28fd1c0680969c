# Sourced by tools/lane.sh: ends what earlier tests left running in a Wine
# prefix. A process left behind (a Virel.exe whose test gave up on it, a child
# of a test that crashed) keeps its windows, its tray icon and its named
# objects: a Virel.exe left running holds the "Virel" mutex, and every launch
# of the next test then ends at once with code 0.

# The processes Wine runs for the prefix itself, which the tests need.
VIREL_PREFIX_SERVICES=" wineserver wineserver64 services.exe explorer.exe winedevice.exe plugplay.exe svchost.exe rpcss.exe "

# virel_end_leftovers PREFIX: ends every Wine process of PREFIX (one whose
# WINEPREFIX is PREFIX and that runs Wine's loader) other than the services
# above, says so on standard error and in $VIREL_LANES_DIR/leftovers.log, and
# waits until they are gone.
virel_end_leftovers() {
    local prefix=$1 dir pid comm loader line command ended=()
    local -a environment loaders=()
    for loader in wine wine64 wine-preloader wine64-preloader; do
        [ ! -e "/usr/lib/wine/$loader" ] || loaders+=("/usr/lib/wine/$loader")
    done
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        for loader in "${loaders[@]}"; do
            [ "$dir/exe" -ef "$loader" ] && break
            loader=""
        done
        [ -n "$loader" ] || continue
        read -r comm 2>/dev/null <"$dir/comm" || continue
        [[ "$VIREL_PREFIX_SERVICES" != *" $comm "* ]] || continue
        # Only whether it is this prefix's: nothing else of its environment is kept.
        mapfile -d '' environment 2>/dev/null <"$dir/environ" || continue
        [[ " ${environment[*]} " == *" WINEPREFIX=$prefix "* ]] || continue
        environment=()
        command=$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline") || command=""
        command=${command%"${command##*[! ]}"}
        kill -KILL "$pid" 2>/dev/null || continue
        ended+=("$pid")
        line="lane: ended $comm (pid $pid: ${command:-$comm}), left running in $prefix by an earlier test"
        echo "$line" >&2
        if [ -n "${VIREL_LANES_DIR:-}" ]; then
            echo "$line" >>"$VIREL_LANES_DIR/leftovers.log"
        fi
    done
    # Gone once it has exited: a zombie waits only for its parent.
    local waited=0 stat
    for pid in "${ended[@]}"; do
        while [ "$waited" -lt 100 ] && read -r stat 2>/dev/null <"/proc/$pid/stat" && [[ "$stat" != *") Z "* ]]; do
            sleep 0.05
            waited=$((waited + 1))
        done
    done
}
