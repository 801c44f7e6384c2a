#!/usr/bin/env bash
# The zki program as a user runs it: help and exit codes, a round trip of
# examples/hello through create, list, test and extract, SOURCE_DATE_EPOCH
# from the environment, -j, and the progress bar (only on a terminal, and
# not with -q).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"

[[ -x $zki ]] || { echo "FAIL: $zki is not built" >&2; exit 1; }

scratch=$(mktemp -d "$bin/e2e-zki-cli.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# expect CODE COMMAND...: runs the command with stdout and stderr captured.
expect() {
    local want=$1
    shift
    set +e
    "$@" > out.txt 2> err.txt
    local got=$?
    set -e
    [[ $got -eq $want ]] && pass "exit $want: ${*#$zki }" || fail "exit $got, expected $want: $* ($(cat err.txt))"
}

expect 0 "$zki" --help
cp out.txt help.txt
for command in create list test extract package info; do
    grep -q "^  $command " help.txt || fail "--help does not name $command"
    expect 0 "$zki" "$command" --help
    grep -q "Usage" out.txt || fail "$command --help: $(cat out.txt)"
done
expect 2 "$zki"
expect 2 "$zki" create archive.zki
[[ ! -s out.txt && -s err.txt ]] && pass "usage errors go to stderr only" || fail "usage error output misplaced"
expect 2 "$zki" create -m rle archive.zki "$src/examples/hello"
grep -qx "zki: RLE compression disabled in this build" err.txt && pass "rle refused with the component's message" \
    || fail "rle message: $(cat err.txt)"
expect 1 "$zki" list missing.zki
grep -q "missing.zki" err.txt && pass "file errors name the file" || fail "message: $(cat err.txt)"

# Round trip; stderr is not a terminal here, so no progress bar.
expect 0 "$zki" create -C "$src/examples/hello" hello.zki .
[[ ! -s err.txt ]] && pass "no progress bar when stderr is not a terminal" || fail "stderr: $(cat err.txt)"
expect 0 "$zki" list hello.zki
grep -q 'docs\\guide.txt' out.txt && pass "names stored with backslashes" || fail "listing: $(cat out.txt)"
expect 0 "$zki" test hello.zki
expect 0 "$zki" extract -C out hello.zki
diff -r "$src/examples/hello" out > /dev/null && pass "extracted files equal the originals" || fail "extracted files differ"

# SOURCE_DATE_EPOCH from the environment; -j gives the same bytes.
SOURCE_DATE_EPOCH=1700000000 "$zki" create -q -C "$src/examples/hello" a.zki .
cp -r "$src/examples/hello" copy
touch -d '2030-01-01' copy/README.txt
SOURCE_DATE_EPOCH=1700000000 "$zki" create -q -j 3 -C copy b.zki .
cmp -s a.zki b.zki && pass "same inputs, same bytes (SOURCE_DATE_EPOCH, -j 3)" || fail "archives differ"
expect 2 env SOURCE_DATE_EPOCH=soon "$zki" create -q x.zki "$src/examples/hello"

# The progress bar on a terminal, silenced by -q.
if command -v script >/dev/null 2>&1; then
    head -c 3000000 /dev/zero | tr '\0' 'a' > big.txt
    script -qec "$zki create -m lzh big.zki big.txt" /dev/null > tty.txt
    grep -q '100%' tty.txt && pass "progress bar on a terminal" || fail "no progress bar on a terminal: $(cat -v tty.txt)"
    script -qec "$zki create -q -m lzh big2.zki big.txt" /dev/null > tty.txt
    ! grep -q '%' tty.txt && pass "-q silences the progress bar" || fail "-q output: $(cat -v tty.txt)"
else
    echo "note: no 'script' program; progress bar on a terminal not checked"
fi

finish_checks "all zki command-line checks passed"
