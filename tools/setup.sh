#!/usr/bin/env bash
# Installs what building and testing Virel needs on Debian 12, once: the
# MinGW-w64 cross compilers, Wine (64- and 32-bit), a virtual X display,
# Japanese fonts and locale, ImageMagick, GoogleTest's source, and clang with
# its sanitizer and libFuzzer runtimes and zip for the fuzzers and the package,
# python3 with its Markdown library for tools/guide.py, Chromium, whose
# headless mode renders the HTML guide for its test, and libX11 and libXtst
# for the tests' keys held at the X server (tests/bench/x_keys.py).
# Quick when everything is already there.
set -euo pipefail

packages=(cmake make g++ g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
          wine wine64 wine32:i386 xvfb x11-utils fonts-noto-cjk locales imagemagick googletest
          clang libclang-rt-14-dev zip python3 python3-markdown chromium libx11-6 libxtst6)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    echo "setup: generating the ja_JP.UTF-8 locale"
    $sudo sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
fi
