#!/bin/sh
# The stub as users run it: for each STUB, makes a self-extracting archive of ARCHIVE with mksfx,
# times its quiet extraction under Wine (hyperfine, a fresh destination each run) and counts the
# calls the stub itself makes per file (WINEDEBUG=+relay on the first SAMPLE entries, calls that
# return into the executable's image): to the system (kernel32, ntdll, advapi32) and to the C
# library (msvcrt, ucrtbase: memory, string functions). Several stubs (an older build beside this one)
# are compared in one run. Prints one line per stub, and with FLOOR=wine_file_floor.exe a last
# line for Wine's own cost of as many files (four calls each, nothing else). With THREADS (a
# list, "1 2 4 8"), each stub runs once per number of threads (mksfx --threads N) and so does
# the floor (its files written by N threads).
# Usage: WINEPREFIX=PREFIX [MKSFX=mksfx] [WORK=TMPFS_FOLDER] [RUNS=n] [SAMPLE=n] [FLOOR=EXE]
#        [THREADS="1 2 4 8"] bench/wine_extract.sh ARCHIVE STUB...
set -eu
archive=$(realpath "$1"); shift
mksfx=${MKSFX:-mksfx}
work=${WORK:-/dev/shm/zipsfx-wine-bench}
sample=${SAMPLE:-200}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for tool in hyperfine python3 wine; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
rm -rf "$work" && mkdir -p "$work"
out="$work/out"
# Wine sees the host's root as drive Z:.
destination="Z:$(echo "$out" | tr / '\\')"

# The first SAMPLE entries of the archive, for the call count (a relay log of every entry of a
# large archive would be gigabytes).
python3 - "$archive" "$work/sample.zip" "$sample" <<'PY'
import sys, zipfile
source, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
    for info in [i for i in zin.infolist() if not i.is_dir()][:count]:
        zout.writestr(info, zin.read(info))
PY
files=$(python3 -c 'import sys, zipfile; print(sum(1 for i in zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()))' "$archive")

printf "%-44s %9s %15s %13s %14s\n" "stub ($(basename "$archive"), $files files)" "median s" "ms/1,000 files" \
    "system/file" "C library/file"
# seconds COMMAND: the median time of COMMAND under hyperfine, the destination made anew each run.
seconds() {
    hyperfine --warmup 1 --runs "${RUNS:-5}" --style none --prepare "rm -rf '$out'" \
        --export-json "$work/time.json" "$1" >/dev/null
    rm -rf "$out"
    python3 -c 'import json, statistics, sys; print(statistics.median(json.load(open(sys.argv[1]))["results"][0]["times"]))' "$work/time.json"
}

i=0
for stub in "$@"; do
    for n in ${THREADS:-default}; do
    i=$((i + 1))
    sfx="$work/sfx$i.exe"
    sample_sfx="$work/sample$i.exe"
    option=
    [ "$n" = default ] || option="--threads $n"
    "$mksfx" --stub "$stub" --no-run $option --destination "$destination" "$sfx" "$archive" >/dev/null
    "$mksfx" --stub "$stub" --no-run $option --destination "$destination" "$sample_sfx" "$work/sample.zip" >/dev/null
    median=$(seconds "wine '$sfx' -q")
    # The executable's image starts at 0x00400000; its own calls return there.
    WINEDEBUG=+relay wine "$sample_sfx" -q 2>&1 | grep ':Call .*ret=004' >"$work/relay.txt" || true
    [ -d "$out" ] || { echo "$stub extracted nothing" >&2; exit 1; }
    rm -rf "$out"
    system=$(grep -c -i ':Call \(kernel32\|kernelbase\|ntdll\|advapi32\)\.' "$work/relay.txt" || true)
    library=$(grep -c -i ':Call \(msvcrt\|ucrtbase\)\.' "$work/relay.txt" || true)
    label="$stub"
    [ "$n" = default ] || label="$(basename "$stub") --threads $n"
    python3 -c 'import sys; m, f, s, c, n = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]); print("%-44s %9.3f %15.1f %13.1f %14.1f" % (sys.argv[6], m, m * 1e6 / f, s / n, c / n))' \
        "$median" "$files" "$system" "$library" "$sample" "$label"
    done
done
if [ -n "${FLOOR:-}" ]; then
    for n in ${THREADS:-1}; do
    median=$(seconds "wine '$FLOOR' '$destination' $files $n")
    python3 -c 'import sys; m, f = float(sys.argv[1]), int(sys.argv[2]); print("%-44s %9.3f %15.1f %13.1f" % ("wine_file_floor.exe, %s thread(s)" % sys.argv[3], m, m * 1e6 / f, 4))' \
        "$median" "$files" "$n"
    done
fi
rm -rf "$work"
