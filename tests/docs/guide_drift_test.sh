#!/usr/bin/env bash
# The check that keeps the Japanese guide's copies in step must fail for each
# way a copy drifts: a word changed in the shipped text, a sentence added to
# the README's part only, a quoted message wrapped across lines by hand, the
# text saved without its BOM or with LF line ends, the HTML copy changed,
# missing or left behind by a picture made again; and pass for the tree as made.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/docs"
    cp "$root/CMakeLists.txt" "$root/README.md" "$work/tree/"
    cp "$root/docs/guide-ja.md" "$root/docs/README-ja.txt" "$root/docs/README-ja.html" "$work/tree/docs/"
    cp "$root"/docs/*.png "$root"/docs/*.gif "$work/tree/docs/"
}
python=/usr/bin/python3  # Debian's, which has python3-markdown
check() {
    $python "$root/tools/guide.py" --check --root "$work/tree" >"$work/out" 2>&1
}
failures=0
expect_drift() {
    if check; then
        echo "FAIL: the check passed although $1"
        failures=$((failures + 1))
    else
        echo "ok: the check fails when $1"
    fi
}

fresh
# The copies are made from the source as it is.
$python "$root/tools/guide.py" --root "$work/tree"
if ! check; then
    cat "$work/out"
    echo "FAIL: the check fails on copies just made"
    exit 1
fi
echo "ok: the check passes on copies just made"

fresh; $python "$root/tools/guide.py" --root "$work/tree"
sed -i 's/初期設定の割り当て/初めての割り当て/' "$work/tree/docs/README-ja.txt"
expect_drift "a word of README-ja.txt changed"

fresh; $python "$root/tools/guide.py" --root "$work/tree"
sed -i 's/^### はじめに.*/&\n\nREADME だけの文。/' "$work/tree/README.md"
expect_drift "the README's part has a line the source lacks"

fresh; $python "$root/tools/guide.py" --root "$work/tree"
sed -i 's/^## はじめに.*/&\n\n一文を足しました。/' "$work/tree/docs/guide-ja.md"
expect_drift "the source changed and the copies were not made again"

fresh; $python "$root/tools/guide.py" --root "$work/tree"
$python - "$work/tree/docs/README-ja.txt" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8-sig", newline="").read()
quote = "「起動時に Virel.dat を読み取れなかったため、設定を保存しませんでした。」"
assert quote in text, "the Exit box's text is not in the guide"
text = text.replace(quote, "「起動時に\r\nVirel.dat を読み取れなかったため、設定を保存しませんでした。」")
open(path, "w", encoding="utf-8-sig", newline="").write(text)
PY
expect_drift "a quoted message is wrapped across two lines"
grep -q "breaks a quote" "$work/out" || { echo "FAIL: the wrapped quote is not named"; failures=$((failures + 1)); }

fresh; $python "$root/tools/guide.py" --root "$work/tree"
tail -c +4 "$work/tree/docs/README-ja.txt" >"$work/nobom" && cp "$work/nobom" "$work/tree/docs/README-ja.txt"
expect_drift "README-ja.txt lost its BOM"

fresh; $python "$root/tools/guide.py" --root "$work/tree"
sed -i 's/\r$//' "$work/tree/docs/README-ja.txt"
expect_drift "README-ja.txt has LF line ends"

fresh; $python "$root/tools/guide.py" --root "$work/tree"
sed -i 's/設定ダイアログ/設定の画面/' "$work/tree/docs/README-ja.html"
expect_drift "a word of README-ja.html changed"

fresh; $python "$root/tools/guide.py" --root "$work/tree"
rm "$work/tree/docs/README-ja.html"
expect_drift "README-ja.html is missing"

fresh; $python "$root/tools/guide.py" --root "$work/tree"
convert "$work/tree/docs/key-change.png" -negate "$work/tree/docs/key-change.png"
expect_drift "a picture was made again and README-ja.html was not"

# A link to a heading that is not there, and two headings of one anchor
# (which a link cannot tell apart): the copies are not made at all.
expect_refused() {
    if $python "$root/tools/guide.py" --root "$work/tree" >"$work/out" 2>&1; then
        echo "FAIL: the copies were made although $1"
        failures=$((failures + 1))
    elif ! grep -q "$2" "$work/out"; then
        echo "FAIL: the making stopped, but not because $1:"
        cat "$work/out"
        failures=$((failures + 1))
    else
        echo "ok: the copies are not made when $1"
    fi
}
fresh
printf '\n## 終わりに\n\n上の[「どこにもない見出し」](#どこにもない見出し)をご覧ください。\n' >>"$work/tree/docs/guide-ja.md"
expect_refused "a link names no heading" "links to #どこにもない見出し, which is no heading"
fresh
printf '\n## 使用許諾\n' >>"$work/tree/docs/guide-ja.md"
expect_refused "two headings have one anchor" "two headings of the anchor #使用許諾"
fresh
printf '\nただの段落。\n<!-- toc-entries -->\n' >>"$work/tree/docs/guide-ja.md"
expect_refused "the contents mark follows no section heading" "not right after a ## heading"

[ "$failures" -eq 0 ]
