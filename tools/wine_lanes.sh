# Sourced by tools/test.sh after tools/wine_env.sh: "lanes" for ctest. A lane
# is a Wine prefix with its own wineserver and its own virtual X display, so
# the tests in different lanes share no desktop, no key state, no focus and no
# explorer. ctest hands each test one lane (a resource, see tests/CMakeLists.txt)
# and tools/lane.sh runs the test in it. Lanes are copies of one booted prefix.

# The number of lanes each architecture's ctest gets: one per four cores, at
# least one and at most four. Two cores give one lane per architecture.
virel_lane_count() {
    local n=$(( $(nproc) / 4 ))
    [ "$n" -ge 1 ] || n=1
    [ "$n" -le 4 ] || n=4
    echo "$n"
}

# Boots the prefix the lanes are copied from. $1 = its folder (made if missing).
virel_lane_template() {
    local template=$1
    mkdir -p "$template"
    (
        export WINEPREFIX=$template
        wine wineboot </dev/null >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f </dev/null >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
        # Until the wineserver has ended, the registry may not be on disk yet.
        wineserver -w </dev/null >/dev/null 2>&1
    )
}

# Copies the prefix $1 to $2. A booted prefix holds more than a gigabyte of
# Wine's own program files (DLLs, EXEs, drivers, the locale tables) that Wine
# only reads and replaces only when it updates the prefix for another Wine
# version: those are hard links to the template's. Every other file is a
# copy of its own (the registry, the .ini files, the setup caches, the update
# stamp, whatever a test or a program writes in place), so that a write in
# one lane reaches neither the template nor another lane. The lane's
# temporary folders start empty.
VIREL_PREFIX_LINKED_TYPES="dll exe drv sys vxd ocx cpl acm ax ds tlb com mod nls msstyles"
virel_prefix_copy() {
    local from=$1 to=$2 type path
    local linked=()
    for type in $VIREL_PREFIX_LINKED_TYPES; do
        linked+=(${linked[0]+-o} -iname "*.$type")
    done
    cp -al "$from" "$to"
    while IFS= read -r -d '' path; do
        cp -p --remove-destination "$from/$path" "$to/$path"
    done < <(cd "$from" && find . -type f ! \( "${linked[@]}" \) -print0)
    # The temporary folders start empty: what runs in the template (a prefix
    # kept in VIREL_WINEPREFIX serves tools/run.sh and ctest by hand too)
    # leaves files there, named after process ids that the lane's processes
    # get again.
    find "$to/drive_c/users" -mindepth 2 -maxdepth 2 -name Temp -type d \
        -exec find {} -mindepth 1 -delete \; 2>/dev/null || true
    find "$to/drive_c/windows" -maxdepth 1 -name temp -type d -exec find {} -mindepth 1 -delete \; 2>/dev/null || true
}

# Makes $2 lanes in folder $1 from the template $3: each a copy of the prefix,
# an Xvfb display and a persistent wineserver, described in $1/laneN.env, and
# the ctest resource file $1/lanes.json.
virel_lanes_start() {
    local dir=$1 count=$2 template=$3 i
    mkdir -p "$dir"
    local entries=""
    for ((i = 0; i < count; i++)); do
        virel_prefix_copy "$template" "$dir/prefix$i"
        (
            VIREL_XVFB_PID=""
            unset DISPLAY
            virel_display_start virtual
            echo "export DISPLAY=$DISPLAY WINEPREFIX=$dir/prefix$i VIREL_LANE_XVFB_PID=$VIREL_XVFB_PID" >"$dir/lane$i.env"
            export WINEPREFIX=$dir/prefix$i
            wineserver -p </dev/null >/dev/null 2>&1
            wine wineboot </dev/null >/dev/null 2>&1
        ) &
        entries+="${entries:+,}{\"id\":\"$i\",\"slots\":1}"
    done
    wait
    printf '{"version":{"major":1,"minor":0},"local":[{"lanes":[%s]}]}\n' "$entries" >"$dir/lanes.json"
}

# Ends the wineservers and displays of the lanes in $1 and removes the folder.
virel_lanes_stop() {
    local dir=$1 env
    [ -d "$dir" ] || return 0
    for env in "$dir"/lane*.env; do
        [ -f "$env" ] || continue
        (
            source "$env"
            wineserver -k </dev/null >/dev/null 2>&1 || true
            kill "$VIREL_LANE_XVFB_PID" 2>/dev/null || true
        )
    done
    rm -rf "$dir"
}
