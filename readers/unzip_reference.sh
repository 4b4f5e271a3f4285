#!/bin/sh
# Extracts real archives with Info-ZIP unzip, the reference the corpus test compares our engine
# against. For one archive into DIR: DIR/tree (what unzip made), DIR/ok (present when unzip
# had nothing to complain about), DIR/zipinfo.txt (zipinfo -v), DIR/links.txt (zipinfo -l), and
# DIR/tree7, 7-Zip's extraction, for the times of NTFS extra fields that unzip on Unix ignores.
#   unzip_reference.sh ARCHIVE DIR
#   unzip_reference.sh --corpus CORPUS DIR    every archive, into DIR/<path in the corpus>
# The host build's test runs the first form itself; the windows build's tests, which cannot
# start unzip from inside Wine, get the second form run before them.
set -u
one() {
    rm -rf "$2" && mkdir -p "$2/tree"
    if unzip -qq -o "$1" -d "$2/tree" >/dev/null 2>&1 </dev/null; then touch "$2/ok"; fi
    zipinfo -v "$1" >"$2/zipinfo.txt" 2>/dev/null
    zipinfo -l "$1" >"$2/links.txt" 2>/dev/null
    if command -v 7zz >/dev/null; then 7zz x -y -o"$2/tree7" "$1" >/dev/null 2>&1 </dev/null; fi
    return 0
}
if [ "$1" = --corpus ]; then
    corpus=$2; out=$3
    rm -rf "$out" && mkdir -p "$out"
    [ -d "$corpus" ] || exit 0
    command -v unzip >/dev/null || exit 0
    cd "$corpus" || exit 1
    find . -mindepth 2 -type f ! -path './zipinfo/*' ! -path './raw-streams/*' | sort |
        while read -r archive; do one "$corpus/${archive#./}" "$out/${archive#./}"; done
    touch "$out/complete"
else
    one "$1" "$2"
fi
