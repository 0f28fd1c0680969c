#!/usr/bin/env bash
# Checks that the release build is reproducible: the same sources give the same
# Virel.exe bytes wherever they lie and whenever they are built. Copies the
# sources (the working tree's files that git knows or would add) to two
# directories of different paths, builds Virel.exe in each with a different
# time zone and locale, and compares the bytes; the same for the release zip.
# Usage: tools/check_reproducible.sh           both copies, x86 and x64, and the zip
#        tools/check_reproducible.sh --quick   one copy, x86, compared with the
#                                              build/x86/bin/Virel.exe already built
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}

quick=0
case "${1:-}" in
    --quick) quick=1 ;;
    "") ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

scratch=$(mktemp -d /tmp/virel-repro.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

copy_sources() {
    mkdir -p "$1"
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -xf - -C "$1"
}

# build_copy SOURCE_DIR ARCH TOOLCHAIN TZ LOCALE: prints the path of Virel.exe
build_copy() {
    local src=$1 arch=$2 toolchain=$3
    local out=$src/out-$arch
    TZ=$4 LC_ALL=$5 cmake -S "$src" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DVIREL_TESTS=OFF >"$out.log" 2>&1 &&
    TZ=$4 LC_ALL=$5 cmake --build "$out" -j "$(nproc)" --target Virel >>"$out.log" 2>&1 || {
        echo "reproducible: the $arch copy in $src did not build:" >&2
        tail -n 20 "$out.log" >&2
        return 1
    }
    echo "$out/bin/Virel.exe"
}

compare() {
    local what=$1 first=$2 second=$3
    if cmp -s "$first" "$second"; then
        echo "reproducible: $what: identical, sha256 $(sha256sum <"$first" | cut -c1-64)"
        return 0
    fi
    echo "reproducible: $what: the bytes differ ($(cmp -l "$first" "$second" | wc -l) bytes)"
    echo "    $first"
    echo "    $second"
    cmp -l "$first" "$second" | head -n 8 | sed 's/^/    offset (1-based, octal bytes): /'
    return 1
}

status=0
one=$scratch/a/virel
two=$scratch/second-build/somewhere/else/Virel-source
copy_sources "$two"
if [ $quick -eq 1 ]; then
    reference=$build_root/x86/bin/Virel.exe
    if [ ! -f "$reference" ]; then
        echo "reproducible: no $reference to compare with; build it first (tools/build.sh x86)"
        exit 1
    fi
    exe=$(build_copy "$two" x86 mingw-i686.cmake Asia/Tokyo ja_JP.UTF-8) || exit 1
    compare "x86 Virel.exe, $root and a copy elsewhere" "$reference" "$exe" || status=1
else
    copy_sources "$one"
    for pair in x86:mingw-i686.cmake x64:mingw-x86_64.cmake; do
        arch=${pair%%:*} toolchain=${pair#*:}
        a=$(build_copy "$one" "$arch" "$toolchain" UTC C) || exit 1
        b=$(build_copy "$two" "$arch" "$toolchain" Asia/Tokyo ja_JP.UTF-8) || exit 1
        compare "$arch Virel.exe, two copies" "$a" "$b" || status=1
        [ "$arch" = x86 ] || continue
        # The zip of each copy, packed under another time zone and umask.
        epoch=$(git -C "$root" log -1 --format=%ct)
        (umask 022 && SOURCE_DATE_EPOCH=$epoch TZ=UTC bash "$one/tools/package.sh" \
            --exe "$a" --output "$one/dist/Virel.zip" >/dev/null)
        (umask 077 && SOURCE_DATE_EPOCH=$epoch TZ=Asia/Tokyo bash "$two/tools/package.sh" \
            --exe "$b" --output "$two/dist/Virel.zip" >/dev/null)
        compare "release zip, two copies" "$one/dist/Virel.zip" "$two/dist/Virel.zip" || status=1
    done
fi
[ $status -eq 0 ] && echo "reproducible: ok" || echo "reproducible: FAILED"
exit $status
