#!/bin/sh
# Times the extraction of one archive by our engine, Info-ZIP unzip and bsdtar in one hyperfine
# run, each into a fresh folder on a tmpfs, and prints each tool's peak RSS.
# Usage: bench/compare_extract.sh EXTRACT_PROGRAM ARCHIVE [TMPFS_FOLDER]
# (EXTRACT_PROGRAM: build/<preset>/bench/zipsfx_extract; the archive e.g. full-zip6.zip made
# by ../shared/bench/make-archives.sh).
set -eu
extract=$(realpath "$1"); archive=$(realpath "$2"); work=${3:-/dev/shm/zipsfx-bench}
for tool in hyperfine unzip bsdtar; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
mkdir -p "$work"
prepare="rm -rf '$work/out' && mkdir -p '$work/out'"
hyperfine --warmup 1 --runs "${RUNS:-5}" --prepare "$prepare" --export-json "$work/times.json" \
    -n zipsfx "'$extract' '$archive' '$work/out'" \
    -n unzip "unzip -q -o '$archive' -d '$work/out'" \
    -n bsdtar "bsdtar -xf '$archive' -C '$work/out'"
# Medians and the ratios of the peers' medians to ours.
python3 - "$work/times.json" <<'PY'
import json, statistics, sys
results = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
ours = results["zipsfx"]
for name, median in results.items():
    print(f"median {name}: {median:.3f} s  ({median / ours:.2f} x zipsfx)")
PY
echo "peak RSS (KiB):"
for run in "zipsfx:'$extract' '$archive' '$work/out'" \
           "unzip:unzip -q -o '$archive' -d '$work/out'" \
           "bsdtar:bsdtar -xf '$archive' -C '$work/out'"; do
    name=${run%%:*}; cmd=${run#*:}
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f "$name %M" sh -c "exec $cmd" 2>&1 | tail -1
done
rm -rf "$work/out"
