#!/usr/bin/env bash
# Makes the ready settings files of the release zip (samples/*.dat) in
# OUT_FOLDER from their one list, tools/samples/samples.list: a host build of
# tools/samples/make_samples.cpp, which writes them with the program's own
# settings writer and checks the list's names against the program's own
# display names. tools/package.sh packs what it makes; the test build makes
# them beside the test executables for the test that loads each in Virel.exe.
# Usage: tools/samples.sh OUT_FOLDER
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
    echo "usage: $0 OUT_FOLDER" >&2
    exit 2
fi
out=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -Wall -Wextra -Werror -I"$root" -o "$work/make_samples" "$root/tools/samples/make_samples.cpp" \
    "$root/settings/settings_format.cpp" "$root/ui/display_name_text.cpp" "$root/app/bounded_text.cpp"
mkdir -p "$out"
# A file the list no longer names is not left behind.
rm -f "$out"/*.dat
"$work/make_samples" "$root/tools/samples/samples.list" "$out"
