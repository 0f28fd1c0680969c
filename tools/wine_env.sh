# Sourced by tools/test.sh, tools/run.sh and tools/bench.sh: a Wine prefix of
# this run's own (Windows 10, Japanese locale), a virtual X display when there
# is none, and a persistent wineserver. virel_wine_stop ends only what it started.

export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64

VIREL_OWN_PREFIX=""
VIREL_XVFB_PID=""

# Some virtual machines run Linux with its 32-bit emulation switched off
# ("32-bit emulation disabled" in the kernel's log): no 32-bit program
# starts there, Wine's 32-bit loader included. The 32-bit build is still
# built, but only the 64-bit one can run; `wine` is then the 64-bit loader
# (tools/wine64/wine) and VIREL_RUNS_32BIT is 0.
if [ -x /usr/lib/wine/wine ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    export VIREL_RUNS_32BIT=0
    case ":$PATH:" in
    *":$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine64:"*) ;;
    *) export PATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine64:$PATH" ;;
    esac
else
    export VIREL_RUNS_32BIT=1
fi

virel_display_start() {
    # $1 = "virtual" forces a virtual display even when one is set
    if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != virtual ]; then
        return
    fi
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
    VIREL_XVFB_PID=$!
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
}

virel_wine_start() {
    if [ -z "${VIREL_WINEPREFIX:-}" ]; then
        VIREL_OWN_PREFIX=$(mktemp -d /tmp/virel-wine.XXXXXX)
        export WINEPREFIX="$VIREL_OWN_PREFIX"
    else
        export WINEPREFIX="$VIREL_WINEPREFIX"
        mkdir -p "$WINEPREFIX"
    fi
    # Wine's helper processes must not inherit the caller's pipes, or ctest waits forever.
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
}

virel_wine_stop() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k </dev/null >/dev/null 2>&1 || true
    fi
    if [ -n "$VIREL_XVFB_PID" ]; then
        kill "$VIREL_XVFB_PID" 2>/dev/null || true
        wait "$VIREL_XVFB_PID" 2>/dev/null || true
        VIREL_XVFB_PID=""
    fi
    if [ -n "$VIREL_OWN_PREFIX" ]; then
        rm -rf "$VIREL_OWN_PREFIX"
        VIREL_OWN_PREFIX=""
    fi
}
