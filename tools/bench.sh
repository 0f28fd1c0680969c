#!/usr/bin/env bash
# Builds the 32-bit x86 tree and runs every benchmark in it (testbin/bench_*.exe)
# under Wine on a virtual display with a prefix of its own; each prints its
# figures, and at the end one table gathers them, each figure beside the peer
# it was measured against in the same run where there is one. With --markdown
# FILE the table also goes to FILE with the date and the machine.
# Usage: tools/bench.sh [--markdown FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}

markdown=""
if [ "${1:-}" = "--markdown" ]; then
    markdown=$(realpath -m "${2:?usage: $0 [--markdown FILE]}")
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--markdown FILE]" >&2
    exit 2
fi

bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" x86

# What else the machine was doing: the figures are only as steady as it is.
load=$(cut -d' ' -f1-3 /proc/loadavg)

source "$root/tools/wine_env.sh"
log=$(mktemp)
stripped=$(mktemp --suffix=.exe)
trap 'virel_wine_stop; rm -f "$log" "$stripped"' EXIT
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
    WINEDLLOVERRIDES="winmm=n,b" wine "./$exe" </dev/null | tee -a "$log" || { echo "bench: $exe failed" >&2; status=1; }
done

# ---- the table ----
# Each benchmark's figures are taken from the lines it prints; a line that is
# missing leaves its row marked, and the run fails.

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 |"); }
missing() {
    row "$1" "not measured" "" ""
    echo "bench: no figure for \"$1\" in the output" >&2
    status=1
}
# The first line of the log that matches the extended regular expression $1,
# rewritten by the sed replacement $2.
pick() { sed -nE "s/$1/$2/p" "$log" | head -n 1; }

# figures LABEL REGEX REPLACEMENT: the figures that REPLACEMENT picks from the
# first log line matching REGEX, into the array fig; false, and the row LABEL
# marked as not measured, when no line matches.
figures() {
    local line
    line=$(pick "$2" "$3")
    if [ -z "$line" ]; then
        missing "$1"
        return 1
    fi
    read -r -a fig <<<"$line"
}

number='([0-9.]+)'
for key in Shift A F24; do
    if figures "MIDI message to key event, key $key" \
        "^mapping_path: \(b\) $key: whole path $number us, bare keybd_event $number us per message: ratio $number.*" '\1 \2 \3'; then
        row "MIDI message to key event (MidiInProc to keybd_event), key $key" "${fig[0]} µs" "bare keybd_event ${fig[1]} µs" "${fig[2]}"
    fi
done
if figures "decoding and table read alone" "^mapping_path: \(a\) MidiInProc, entry mapped to key 0: $number ns per message.*" '\1'; then
    row "decoding and table read alone (entry with key 0)" "${fig[0]} ns" "" ""
fi

if figures "start-up to the settings dialog shown" \
    "^start to dialog shown, median of ([0-9]+) runs: Virel $number ms, minimal dialog $number ms, ratio $number.*" '\1 \2 \3 \4'; then
    row "start-up to the settings dialog shown (median of ${fig[0]})" "${fig[1]} ms" "minimal dialog program ${fig[2]} ms" "${fig[3]}"
fi
if figures "idle memory" \
    "^idle working set, median of ([0-9]+) runs: Virel $number KiB, minimal dialog $number KiB, ratio $number.*" '\1 \2 \3 \4'; then
    row "idle memory, working set with the dialog up (median of ${fig[0]})" "${fig[1]} KiB" "minimal dialog program ${fig[2]} KiB" "${fig[3]}"
fi

if figures "opening the settings dialog" \
    "^settings dialog: click to dialog shown with 128 rows filled, median of ([0-9]+) openings: Virel $number ms \(min $number, max $number\), dialog of the same size without controls $number ms, ratio $number.*" \
    '\1 \2 \3 \4 \5 \6'; then
    row "opening the settings dialog, 128 rows filled (median of ${fig[0]}; ${fig[2]} to ${fig[3]} ms)" "${fig[1]} ms" \
        "dialog of the same size without controls ${fig[4]} ms" "${fig[5]}"
fi

# Sizes: Virel.exe is linked stripped; the minimal program is not, so it is
# compared stripped as well.
virel_exe="$build_root/x86/bin/Virel.exe"
minimal_exe="$build_root/x86/testbin/minimal_dialog.exe"
if [ -f "$virel_exe" ] && [ -f "$minimal_exe" ] && i686-w64-mingw32-strip -o "$stripped" "$minimal_exe"; then
    virel_size=$(stat -c %s "$virel_exe")
    minimal_size=$(stat -c %s "$stripped")
    row "size of Virel.exe (32-bit, static, stripped)" "$virel_size bytes" "minimal dialog program, stripped: $minimal_size bytes" \
        "$(awk -v a="$virel_size" -v b="$minimal_size" 'BEGIN { printf "%.2f", a / b }')"
else
    missing "size of Virel.exe"
fi

for backend in winmm library; do
    if figures "messages through the $backend port" \
        "^$backend: ([0-9]+) messages with thru in $number s: ([0-9]+) messages\/s.*" '\1 \3'; then
        row "MIDI messages through the $backend port with thru, mapping off (${fig[0]})" "${fig[1]} messages/s" "" ""
    fi
    if figures "reopening both ports on $backend" "^$backend: OpenMidiInput \+ OpenMidiOutput: $number us a pair.*" '\1'; then
        row "reopening both ports on $backend (OpenMidiInput + OpenMidiOutput)" "${fig[0]} µs" "" ""
    fi
done

wine_version=$(wine --version 2>/dev/null || echo "unknown")
cpu=$(sed -nE 's/^model name[[:space:]]*: (.*)/\1/p' /proc/cpuinfo | head -n 1)
machine="$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, ${cpu:-unknown CPU}, $wine_version, load average $load before the run"
table=$(printf '%s\n' "| figure | Virel | peer, in the same run | ratio |" "|---|---|---|---|" "${rows[@]}")

echo
echo "== all benchmarks: $machine"
echo "$table"

if [ -n "$markdown" ]; then
    {
        echo "# Benchmarks"
        echo
        echo "Measured by \`tools/bench.sh\` on $machine, 32-bit build, under Wine"
        echo "on a virtual display. Each ratio is Virel's figure over its peer's, both measured"
        echo "side by side in the same run; rows without a peer are absolute figures."
        echo
        echo "$table"
        echo
        echo "What each benchmark printed:"
        echo
        echo '```'
        cat "$log"
        echo '```'
    } >"$markdown"
    echo "bench: table written to $markdown"
fi
exit $status
