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
source "$root/tools/wine_env.sh"
# The 32-bit tree; on a kernel that runs no 32-bit programs, the 64-bit one.
arch=x86
[ "$VIREL_RUNS_32BIT" = 1 ] || arch=x64
bash "$root/tools/build.sh" $arch

# What else the machine was doing: the figures are only as steady as it is.
load=$(cut -d' ' -f1-3 /proc/loadavg)

source "$root/tools/wine_env.sh"
log=$(mktemp)
stripped=$(mktemp --suffix=.exe)
trap 'virel_wine_stop; rm -f "$log" "$stripped"' EXIT
virel_display_start virtual
virel_wine_start

status=0
cd "$build_root/$arch/testbin"
shopt -s nullglob
benchmarks=(bench_*.exe)
if [ ${#benchmarks[@]} -eq 0 ]; then
    echo "bench: no benchmarks in $build_root/$arch/testbin" >&2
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

# The goals, each beside the figure it holds for; printed after the table.
goals=()
goal() {  # name, ratio, limit
    local verdict
    verdict=$(awk -v r="$2" -v g="$3" 'BEGIN { print (r <= g) ? "met" : "MISSED" }')
    goals+=("$1: $2 (goal <= $3) $verdict")
}

number='([0-9.]+)'
for key in Shift A F24; do
    if figures "MIDI message to key event, key $key" \
        "^mapping_path: \(b\) $key: whole path $number us, bare keybd_event $number us per message: ratio $number \(median of ([0-9]+) rounds of ([0-9]+) interleaved calls each; its 95% interval $number to $number; rounds' interquartile $number to $number\).*" \
        '\1 \2 \3 \4 \5 \6 \7 \8 \9'; then
        row "MIDI message to key event (MidiInProc to keybd_event), key $key (median of ${fig[3]} rounds of ${fig[4]} interleaved calls; 95 % interval of the median ${fig[5]} to ${fig[6]}, rounds' interquartile ${fig[7]} to ${fig[8]})" \
            "${fig[0]} µs" "bare keybd_event ${fig[1]} µs" "${fig[2]}"
        goal "MIDI message to key event against a bare keybd_event, key $key (95 % interval ${fig[5]} to ${fig[6]})" "${fig[2]}" 1.02
    fi
done
if figures "decoding and table read alone" "^mapping_path: \(a\) MidiInProc, entry mapped to key 0: $number ns per message.*" '\1'; then
    row "decoding and table read alone (entry with key 0)" "${fig[0]} ns" "" ""
fi

# The tail latency: each line is read twice, as sed numbers nine groups at most.
latency='^key latency: MIDI to key event'
latency_rounds="([0-9]+) rounds of ([0-9]+) messages a side at ([0-9]+) a second in all: "
latency_figures="Virel median $number ms, 99th percentile $number ms; bare keybd_event caller median $number ms, 99th percentile $number ms; .*"
latency_ratios="ratio of the 99th percentiles $number \\(median of the rounds' ratios; its 95% interval $number to $number\\)( \\(goal <= 1.10\\))?, of the medians $number.*"
for when in quiet dialog; do
    # Four groups before the figures either way: the openings (none when quiet), the rounds, the messages, the rate.
    if [ $when = quiet ]; then
        label="MIDI message to key event with no dialog opening"
        what="$latency with no dialog opening(), $latency_rounds"
    else
        label="MIDI message to key event while the settings dialog opens and closes"
        what="$latency while the settings dialog opens and closes \\(([0-9]+) openings\\), $latency_rounds"
    fi
    # side: rounds, messages, rate, Virel's median and 99th percentile, the peer's, then the openings;
    # fig: the median of the rounds' ratios of the 99th percentiles, its interval, the medians' ratio
    figures "$label" "$what$latency_figures" '\2 \3 \4 \5 \6 \7 \8 \1' || continue
    side=("${fig[@]}")
    figures "$label" "$what.*$latency_ratios" '\5 \6 \7 \9' || continue
    openings=""
    [ $when = dialog ] && openings="${side[7]} openings; "
    row "$label (${openings}${side[0]} rounds of ${side[1]} messages a side, ${side[2]} a second in all, turn about; the ratio is the median of the rounds' ratios, its 95 % interval ${fig[1]} to ${fig[2]}): 99th percentile / median, from the message's delivery to the low-level hook" \
        "${side[4]} ms / ${side[3]} ms" "bare keybd_event caller on a simulator's delivery thread ${side[6]} ms / ${side[5]} ms" "${fig[0]}"
    if [ $when = dialog ]; then
        goal "MIDI to key event, 99th percentile, while the settings dialog opens, against a bare keybd_event caller (95 % interval ${fig[1]} to ${fig[2]}; medians' ratio ${fig[3]})" "${fig[0]}" 1.10
    fi
done

if figures "start-up to the settings dialog shown" \
    "^start to dialog shown, median of ([0-9]+) runs: Virel $number ms, minimal dialog $number ms, ratio $number.*" '\1 \2 \3 \4'; then
    row "start-up to the settings dialog shown (median of ${fig[0]})" "${fig[1]} ms" "minimal dialog program ${fig[2]} ms" "${fig[3]}"
    goal "start-up to the settings dialog shown against the minimal dialog program" "${fig[3]}" 1.5
fi
if figures "start-up against a program doing the same start-up work" \
    "^start to dialog shown against a program doing the same start-up work, median of ([0-9]+) runs: Virel $number ms, that program $number ms, ratio $number \\(goal <= 1.10\\); its hidden main window exists after $number ms.*" \
    '\1 \2 \3 \4 \5'; then
    row "start-up to the settings dialog shown (median of ${fig[0]}), against a program in plain code doing the same start-up work (Common Controls 6 through a manifest, a hidden window, a tray icon, then a dialog with the same controls; its hidden window exists after ${fig[4]} ms)" \
        "${fig[1]} ms" "same start-up work ${fig[2]} ms" "${fig[3]}"
    goal "start-up to the settings dialog shown against a program doing the same start-up work" "${fig[3]}" 1.10
fi
if figures "start-up steps" \
    "^start-up steps: Virel's hidden main window exists after $number ms \(median\), its settings dialog shows $number ms later.*" '\1 \2'; then
    row "start-up: Virel's hidden main window exists / the settings dialog shows after it" "${fig[0]} ms / ${fig[1]} ms" "" ""
fi
if figures "idle memory" \
    "^idle working set, median of ([0-9]+) runs: Virel $number KiB, minimal dialog $number KiB, ratio $number; RssAnon Virel $number KiB, minimal dialog $number KiB.*" \
    '\1 \2 \3 \4 \5 \6'; then
    row "idle memory, working set with the dialog up (median of ${fig[0]}), private part (RssAnon) in brackets" "${fig[1]} KiB (${fig[4]} KiB)" \
        "minimal dialog program (ASCII title, no controls) ${fig[2]} KiB (${fig[5]} KiB)" "${fig[3]}"
fi
if figures "idle memory against the Japanese text dialog" \
    "^idle working set against the Japanese text dialog, median of ([0-9]+) runs: Virel $number KiB \(RssAnon $number KiB\), Japanese text dialog $number KiB \(RssAnon $number KiB\), ratio $number \(goal <= 1.25\), RssAnon ratio $number.*" \
    '\1 \2 \3 \4 \5 \6 \7'; then
    row "idle memory against a program showing Japanese text in Virel's font (median of ${fig[0]}), RssAnon in brackets (its ratio ${fig[6]})" \
        "${fig[1]} KiB (${fig[2]} KiB)" "Japanese title and static text dialog ${fig[3]} KiB (${fig[4]} KiB)" "${fig[5]}"
    goal "idle working set against the Japanese text dialog (RssAnon ratio ${fig[6]})" "${fig[5]}" 1.25
fi

if figures "opening the settings dialog" \
    "^settings dialog: click to dialog shown with 128 rows filled, median of ([0-9]+) openings: Virel $number ms \(min $number, max $number\), dialog of the same size without controls $number ms, ratio $number.*" \
    '\1 \2 \3 \4 \5 \6'; then
    row "opening the settings dialog, 128 rows filled (median of ${fig[0]}; ${fig[2]} to ${fig[3]} ms)" "${fig[1]} ms" \
        "dialog of the same size without controls ${fig[4]} ms" "${fig[5]}"
    goal "opening the settings dialog against a dialog of the same size without controls" "${fig[5]}" 2.0
fi

for dialog in "settings dialog" "key change dialog"; do
    if figures "opening the $dialog against a dialog with the same controls" \
        "^$dialog[:a-z0-9 ]*, against a dialog with the same controls, median of ([0-9]+) openings: Virel $number ms \\(min $number, max $number\\), dialog with the same controls $number ms, ratio $number.*" \
        '\1 \2 \3 \4 \5 \6'; then
        row "opening the $dialog (median of ${fig[0]}; ${fig[2]} to ${fig[3]} ms), against a dialog in plain code with the same controls made in the same order" \
            "${fig[1]} ms" "same controls ${fig[4]} ms" "${fig[5]}"
        goal "opening the $dialog against a dialog with the same controls" "${fig[5]}" 1.10
    fi
done

if figures "first loads of the system DLLs" \
    "^dll loads: first loads in a fresh process with Virel's manifest, median of ([0-9]+) processes: gdi32.dll $number ms, user32.dll $number ms, comctl32.dll $number ms, uxtheme.dll $number ms, winmm.dll $number ms, shell32.dll $number ms; together $number ms.*" \
    '\1 \2 \3 \4 \5 \6 \7 \8'; then
    row "start-up: first loads of Virel's system DLLs in a fresh process (median of ${fig[0]}): GDI32 ${fig[1]}, USER32 ${fig[2]} (both also in the peers), COMCTL32 v6 ${fig[3]}, UxTheme ${fig[4]}, WINMM ${fig[5]}, SHELL32 ${fig[6]} ms" \
        "${fig[7]} ms" "" ""
fi
if figures "first calls of the main window's creation" \
    "^dll loads: then the first calls of the main window's creation, median of ([0-9]+) processes: InitCommonControlsEx $number ms, Shell_NotifyIconW NIM_ADD with an icon $number ms, GetKeyNameTextW $number ms.*" \
    '\1 \2 \3 \4'; then
    row "start-up: first calls of the main window's creation in a fresh process (median of ${fig[0]}): InitCommonControlsEx / Shell_NotifyIconW NIM_ADD / one GetKeyNameTextW" \
        "${fig[1]} ms / ${fig[2]} ms / ${fig[3]} ms" "" ""
fi
for dialog in "settings dialog" "key change dialog"; do
    if figures "the steps of the $dialog" \
        "^dialog steps: $dialog: sum of the medians $number ms; as a whole, without the stamps, [a-z ]+ to shown \(median\): $number ms.*" '\1 \2'; then
        row "opening the $dialog in the bench's own process: steps summed (each step in docs/benchmarks.md) / timed without the stamps" \
            "${fig[0]} ms / ${fig[1]} ms" "" ""
    fi
done

if figures "from a late listing to the first key" \
    "^late listing: first key after a device listed late, ([0-9]+) listings ([0-9]+) to ([0-9]+) ms after their notification \(seed ([0-9]+)\): median $number ms \($number periods\), worst $number ms \($number periods\) of the $number ms period of the looks.*" \
    '\1 \2 \3 \4 \5 \6 \7 \8 \9'; then
    row "a device listed after its notification (as Windows 11's MIDI service lists ports), to its first key at a low-level hook: median / worst of ${fig[0]} listings ${fig[1]} to ${fig[2]} ms after the notification (seed ${fig[3]}); the ratio is the worst over the ${fig[8]} ms period of the program's looks at the lists (median ${fig[5]} periods)" \
        "${fig[4]} ms / ${fig[6]} ms" "the period of the looks ${fig[8]} ms" "${fig[7]}"
    goal "from a late listing to the first key, the worst of ${fig[0]} against the period of the looks (median ${fig[5]} periods)" "${fig[7]}" 1.2
fi

# Sizes: Virel.exe is linked stripped; the minimal program is not, so it is
# compared stripped as well.
virel_exe="$build_root/$arch/bin/Virel.exe"
minimal_exe="$build_root/$arch/testbin/minimal_dialog.exe"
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

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
wine_version=$(wine --version 2>/dev/null || echo "unknown")
cpu=$(sed -nE 's/^model name[[:space:]]*: (.*)/\1/p' /proc/cpuinfo | head -n 1)
machine="$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, ${cpu:-unknown CPU}, $wine_version, load average $load before the run and $load_after after it"
table=$(printf '%s\n' "| figure | Virel | peer, in the same run | ratio |" "|---|---|---|---|" "${rows[@]}")

goal_lines=$(printf '%s\n' "${goals[@]}")

echo
echo "== all benchmarks: $machine"
echo "$table"
echo
echo "== the goals"
echo "$goal_lines"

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
        echo "The goals, from the same run:"
        echo
        printf -- '- %s\n' "${goals[@]}"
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
