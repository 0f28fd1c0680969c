#!/usr/bin/env bash
# Packs the release for Windows users: dist/Virel-<version>-win32.zip with the
# 32-bit Virel.exe, docs/README-ja.txt and LICENSE (CRLF line ends, for Notepad),
# docs/README-ja.html (the same guide with its pictures, for a browser) and the
# folder samples/ of ready settings files (tools/samples.sh makes them from
# their list; a user copies one beside Virel.exe as Virel.dat).
# The same sources give the same zip bytes: the entries are sorted, each has
# mode 0644 and the time of the last commit (or $SOURCE_DATE_EPOCH) in UTC,
# and no extra fields (no uid/gid, no second set of times).
# Usage: tools/package.sh                    builds build/x86 first
#        tools/package.sh --exe FILE --output ZIP   packs a Virel.exe built elsewhere
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${VIREL_BUILD_DIR:-$root/build}
version=$(sed -n 's/^project(Virel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

exe=""
output=$root/dist/Virel-$version-win32.zip
while [ $# -gt 0 ]; do
    case "$1" in
        --exe) exe=$2; shift 2 ;;
        --output) output=$2; shift 2 ;;
        *) echo "usage: $0 [--exe FILE --output ZIP]" >&2; exit 2 ;;
    esac
done

bash "$root/tools/setup.sh"
if [ -z "$exe" ]; then
    bash "$root/tools/build.sh" x86
    exe=$build_root/x86/bin/Virel.exe
fi
if ! LC_ALL=C i686-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-i386'; then
    echo "package: $exe is not a 32-bit Windows executable" >&2
    exit 1
fi

# Notepad before Windows 10 1903 reads a file without a BOM in the ANSI code
# page, and before 1809 shows LF-only text as one line: the README keeps both.
readme=$root/docs/README-ja.txt
if [ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" != efbbbf ] ||
   [ "$(grep -c $'\r$' "$readme")" -ne "$(wc -l <"$readme")" ]; then
    echo "package: docs/README-ja.txt must be UTF-8 with a BOM and CRLF line ends" >&2
    exit 1
fi

# Both shipped guides are made from docs/guide-ja.md; a copy out of step is not shipped.
/usr/bin/python3 "$root/tools/guide.py" --check >/dev/null || {
    echo "package: docs/README-ja.txt or docs/README-ja.html is not what tools/guide.py makes from docs/guide-ja.md" >&2
    exit 1
}

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/Virel.exe"
cp "$readme" "$stage/README-ja.txt"
cp "$root/docs/README-ja.html" "$stage/README-ja.html"
sed 's/\r*$/\r/' "$root/LICENSE" >"$stage/LICENSE"
# Virel.dat as Virel itself writes it: line feeds only, no BOM.
bash "$root/tools/samples.sh" "$stage/samples" >/dev/null
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -type f -exec touch -d "@$epoch" {} +

mkdir -p "$(dirname "$output")"
rm -f "$output"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")
(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$output" -@)
echo "package: $output ($(stat -c %s "$output") bytes, sha256 $(sha256sum <"$output" | cut -c1-64))"
