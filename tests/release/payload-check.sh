# Shared by the package tests (sourced, not run): a small payload folder and the comparison
# of an extracted copy with it.

# make_payload FOLDER: text, a binary file that Deflate shrinks, one that it does not, a
# subfolder.
make_payload() {
    mkdir -p "$1/docs/notes"
    printf 'zipsfx package test\n' >"$1/readme.txt"
    seq 1 20000 >"$1/docs/numbers.txt"
    head -c 65536 /dev/urandom >"$1/docs/notes/random.bin"
}

# same_tree EXPECTED ACTUAL: every file byte for byte, and no file more or less.
same_tree() {
    diff -r "$1" "$2" >/dev/null && return 0
    echo "extracted files differ from the payload:"
    diff -r "$1" "$2" | head -20
    return 1
}
