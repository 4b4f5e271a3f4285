#!/bin/sh
# Times the extraction of archives by our engine and its peers (Info-ZIP unzip, bsdtar, 7-Zip
# and, when LIMIT names it, the libdeflate ceiling bench/libdeflate_extract) in interleaved
# rounds per archive, each tool into a fresh folder on a tmpfs, then prints one table: medians,
# each peer's time over ours, ours over the ceiling, every tool's peak RSS and the system calls
# it makes per file extracted (strace -f -c). Ours and the ceiling run once for each number of
# threads in THREADS (zipsfx-N, limit-N; "1 2 4 8" unless set), each beside the other.
# Usage: [LIMIT=PROGRAM] [WORK=TMPFS_FOLDER] [RUNS=n] [THREADS="1 2 4 8"]
#        bench/compare_extract.sh EXTRACT_PROGRAM ARCHIVE...
# (EXTRACT_PROGRAM: build/<preset>/bench/zipsfx_extract; the archives, e.g. full-zip6.zip, made
# by ../shared/bench/make-archives.sh).
set -eu
extract=$(realpath "$1"); shift
work=${WORK:-/dev/shm/zipsfx-bench}
limit=${LIMIT:+$(realpath "$LIMIT")}
for tool in unzip bsdtar 7zz python3 strace; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 1; }
mkdir -p "$work"
out="$work/out"
results="$work/results.txt"
: >"$results"

# command TOOL ARCHIVE: the shell command that extracts ARCHIVE into $out with TOOL.
command_for() {
    case $1 in
    zipsfx-*) echo "'$extract' -t ${1#zipsfx-} '$2' '$out'" ;;
    unzip) echo "unzip -q -o '$2' -d '$out'" ;;
    bsdtar) echo "bsdtar -xf '$2' -C '$out'" ;;
    7zz) echo "7zz x -y -bso0 -bsp0 '-o$out' '$2'" ;;
    limit-*) echo "'$limit' -t ${1#limit-} '$2' '$out'" ;;
    esac
}

threads=${THREADS:-1 2 4 8}
tools=""
for n in $threads; do
    tools="$tools zipsfx-$n"
    [ -n "$limit" ] && tools="$tools limit-$n"
done
tools="$tools unzip bsdtar 7zz"
for archive in "$@"; do
    archive=$(realpath "$archive")
    name=$(basename "$archive" .zip)
    set --  # the archive list is expanded already; the arguments are now tool, command, ...
    for tool in $tools; do set -- "$@" "$tool" "$(command_for $tool "$archive")"; done
    # Each round runs every tool once, in turn, so that a machine whose load drifts during the
    # run weighs on every tool alike (one tool's runs after another's would not). The first
    # round warms the caches and is not counted.
    python3 - "$work/$name.json" "$out" "${RUNS:-5}" "$@" <<'PY'
import json, os, shutil, subprocess, sys, time
target, out, runs, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
tools = list(zip(pairs[0::2], pairs[1::2]))
times = {name: [] for name, _ in tools}
for round in range(runs + 1):
    for name, command in tools:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        start = time.perf_counter()
        subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
        if round > 0:
            times[name].append(time.perf_counter() - start)
json.dump({"results": [{"command": name, "times": times[name]} for name, _ in tools]},
          open(target, "w"))
PY
    for tool in $tools; do
        rm -rf "$out" && mkdir -p "$out"
        rss=$(/usr/bin/time -f "%M" sh -c "exec $(command_for $tool "$archive")" 2>&1 >/dev/null | tail -1)
        rm -rf "$out" && mkdir -p "$out"
        strace -f -c -o "$work/strace.txt" sh -c "exec $(command_for $tool "$archive")" >/dev/null
        calls=$(awk '$NF == "total" { print $4 }' "$work/strace.txt")
        files=$(find "$out" -type f | wc -l)
        echo "$name $tool $rss $calls $files" >>"$results"
    done
done
rm -rf "$out"

python3 - "$work" "$results" <<'PY'
import json, os, statistics, sys
work, results = sys.argv[1], sys.argv[2]
rss, calls = {}, {}
for line in open(results):
    archive, tool, kib, count, files = line.split()
    rss[(archive, tool)] = int(kib)
    calls[(archive, tool)] = int(count) / max(1, int(files))
archives = []
for line in open(results):
    archive = line.split()[0]
    if archive not in archives:
        archives.append(archive)
print("%-12s %-9s %9s %13s %15s %14s %10s %11s"
      % ("archive", "tool", "median s", "tool/zipsfx-1", "zipsfx-1/tool", "vs limit-N",
         "peak RSS", "calls/file"))
for archive in archives:
    data = json.load(open(os.path.join(work, archive + ".json")))["results"]
    medians = {r["command"]: statistics.median(r["times"]) for r in data}
    ours = medians[next(name for name in medians if name.startswith("zipsfx-"))]
    for tool, median in medians.items():
        # Ours with N threads over the ceiling with as many.
        limit = "limit-" + tool[len("zipsfx-"):] if tool.startswith("zipsfx-") else None
        versus = "%13.2fx" % (median / medians[limit]) if limit in medians else "%14s" % ""
        print("%-12s %-9s %9.3f %12.2fx %14.2fx %s %6.1f MiB %11.1f"
              % (archive, tool, median, median / ours, ours / median, versus,
                 rss[(archive, tool)] / 1024, calls[(archive, tool)]))
PY
