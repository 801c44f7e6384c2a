#!/usr/bin/env bash
# End to end on this host: zki packages examples/hello with the native
# launcher and VXInstall; the package is started as a user would, with
# TMPDIR, XDG_CACHE_HOME and HOME in a scratch directory. The files must
# arrive byte for byte, the list of installed files in the installer's
# store, and the launcher's run folder must be gone.
# A damaged payload must make the installer fail with nothing written.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"

require_built "$zki" "$launcher" "$installer"

scratch=$(mktemp -d "$bin/e2e-package-native.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tmp" "$scratch/cache" "$scratch/home" "$scratch/dist"
export TMPDIR=$scratch/tmp XDG_CACHE_HOME=$scratch/cache HOME=$scratch/home

# The target uses ~, which the installer expands on the machine it runs on.
"$zki" package -q -o "$scratch/dist/hello-setup" --launcher "$launcher" --installer "$installer" \
    --name Hello --target '~/apps/hello' -C "$src/examples/hello" .
"$zki" info --test "$scratch/dist/hello-setup" > "$scratch/info.txt" \
    && pass "zki info --test accepts the package" || fail "zki info --test: $(cat "$scratch/info.txt")"

# 1. Start the package from another directory, as a user would.
set +e
(cd "$scratch/home" && timeout 120 "$scratch/dist/hello-setup" > "$scratch/stdout" 2> "$scratch/stderr")
rc=$?
set -e
target=$HOME/apps/hello
[[ $rc -eq 0 ]] && pass "package exits with 0" || fail "package exit code $rc: $(cat "$scratch/stderr")"
if installed_tree_equals "$src/examples/hello" "$target" > "$scratch/diff"; then
    pass "every file installed byte for byte in $target"
else
    fail "installed files differ: $(cat "$scratch/diff")"
fi
expected=$(cd "$src/examples/hello" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
list=$(record_file "$HOME" installed-files.txt "$target")
listed=$(LC_ALL=C sort "$list" 2>/dev/null || true)
[[ $listed == "$expected" ]] && pass "installed-files.txt lists the files" \
    || fail "installed-files.txt: [$listed], expected [$expected]"
leftovers=$(find "$TMPDIR" "$XDG_CACHE_HOME" \( -name 'ZKI*' -o -name 'VXInstall*' \))
[[ -z $leftovers ]] && pass "the run left no run folder, archive 1 file or installer program" \
    || fail "left behind: $leftovers"
grep -q "Hello has been installed in $HOME/apps/hello." "$scratch/stdout" && pass "installer reported the install" \
    || fail "installer output: $(cat "$scratch/stdout")"

# 2. A damaged payload: a byte inside the last entry's data changes.
cp "$scratch/dist/hello-setup" "$scratch/dist/damaged-setup"
flip_byte "$scratch/dist/damaged-setup" $(($(stat -c %s "$scratch/dist/damaged-setup") - 20))
set +e
"$zki" test -q "$scratch/dist/damaged-setup" 2> "$scratch/test.err"
rc=$?
set -e
[[ $rc -eq 1 ]] && pass "zki test finds the damage: $(head -1 "$scratch/test.err")" || fail "zki test exit code $rc"

# 2a. The installer itself, started as the launcher starts it.
n1_line=$(grep 'archive 1 size N1' "$scratch/info.txt")
n1=$(sed -E 's/.*N1 +([0-9]+) .*/\1/' <<<"$n1_line")
a1=$(sed -E 's/.*at offset ([0-9]+)\)/\1/' <<<"$n1_line")
dd if="$scratch/dist/damaged-setup" of="$scratch/tmp/ZKIdata" bs=1 skip="$a1" count="$n1" status=none
rm -rf "$HOME/apps"
set +e
"$installer" "/SOURCE=$scratch/dist/damaged-setup" "/DATA=$scratch/tmp/ZKIdata" > /dev/null 2> "$scratch/stderr"
rc=$?
set -e
[[ $rc -ne 0 ]] && pass "installer exits with $rc on a damaged payload: $(head -1 "$scratch/stderr")" \
    || fail "installer exit code 0 on a damaged payload"
[[ ! -e $HOME/apps ]] && pass "nothing written for a damaged payload" || fail "files written: $(find "$HOME/apps")"
[[ -f $scratch/tmp/ZKIdata ]] && pass "archive 1 file kept after a failed install" || fail "archive 1 file removed"
rm -f "$scratch/tmp/ZKIdata"

# 2b. Through the launcher: it exits with the installer's exit code, and
# nothing is installed.
set +e
(cd "$scratch/home" && timeout 120 "$scratch/dist/damaged-setup" > /dev/null 2> "$scratch/stderr")
rc=$?
set -e
[[ $rc -eq 1 ]] && pass "damaged package: the launcher reports the failed install (exit 1)" || fail "damaged package: launcher exit code $rc"
[[ ! -e $HOME/apps ]] && pass "damaged package installed nothing" || fail "files written: $(find "$HOME/apps")"
grep -q "damaged" "$scratch/stderr" && pass "installer said why: $(grep damaged "$scratch/stderr" | head -1)" \
    || fail "no message from the installer: $(cat "$scratch/stderr")"

finish_checks "all native package checks passed"
