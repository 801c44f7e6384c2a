#!/usr/bin/env bash
# The README's quick start, as a newcomer follows it. Its package command is
# read from the README itself and run with the build's zki in place of the
# one it names: from a fresh folder holding nothing but a copy of
# examples/hello (no build/ folder yet), it must write the package where the
# README says, holding the example's payload without its package file, and
# zki test must pass on it. Then the same for a user of the Debian package:
# the README's command for the example the install carries, run with the zki
# of `cmake --install` into a scratch prefix.
#
# The package is an x86 Windows one, built around the stubs of the x86 build
# this tree was configured with; a build configured without one (as the
# sanitizer build is) cannot follow the quick start and ends as skipped.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"

require_built "$zki"
readme=$src/README.md
if [[ -z ${ZKI_WINDOWS_X86_BUILD_DIR:-} ]]; then
    echo "######## SKIPPED: the quick start: this build names no x86 Windows build, whose stubs it packs ########" >&2
    exit 77
fi

scratch=$(mktemp -d "$bin/e2e-quick-start.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# quick_start_command PATTERN: the words of the first command line in the
# README's quick start that holds PATTERN, its comment left off.
quick_start_command() {
    local line
    line=$(sed -n '/^## Quick start/,/^## /p' "$readme" | grep -F -m1 -- "$1" || true)
    [[ -n $line ]] || { echo "FAIL: the README's quick start has no command with '$1'" >&2; exit 1; }
    echo "${line%%#*}"
}

# check_payload PACKAGE WHAT: the files of the package's archive 2 are
# examples/hello's, byte for byte, without its package file.
check_payload() {
    local out
    out=$(mktemp -d "$scratch/extracted.XXXXXX")
    if ! "$zki" extract -q -C "$out" "$1" > "$out.txt" 2>&1; then
        fail "$2: zki extract: $(cat "$out.txt")"
        return
    fi
    diff -r --exclude=zki.toml "$src/examples/hello" "$out" > "$out.diff" 2>&1 && [[ ! -e $out/zki.toml ]] \
        && pass "$2: the package holds the example's payload, not its zki.toml" \
        || fail "$2: the payload differs from examples/hello: $(cat "$out.diff") $(ls "$out")"
}

# --- from a source checkout ----------------------------------------------------
command_line=$(quick_start_command 'package --config examples/hello/zki.toml')
read -ra words <<<"$command_line"
[[ ${words[0]} == build/native/programs/zki/zki ]] \
    || fail "the quick start runs '${words[0]}', not the zki a fresh checkout builds (build/native/programs/zki/zki)"
written=$(sed -n '/^## Quick start/,/^## /p' "$readme" | grep -F -m1 'package --config examples/hello/zki.toml' \
    | sed -nE 's/.*# writes ([^ ]+).*/\1/p')
[[ -n $written ]] || { echo "FAIL: the quick start's package command does not say what it writes" >&2; exit 1; }

mkdir -p "$scratch/checkout/examples"
cp -r "$src/examples/hello" "$scratch/checkout/examples/"
[[ ! -e $scratch/checkout/build ]] || { echo "FAIL: the fresh folder has a build/ already" >&2; exit 1; }
set +e
(cd "$scratch/checkout" && "$zki" "${words[@]:1}") > "$scratch/package.txt" 2>&1
rc=$?
set -e
if [[ $rc -eq 0 && -f $scratch/checkout/$written ]]; then
    pass "'${words[*]}' in a fresh folder writes $written"
    "$zki" test -q "$scratch/checkout/$written" > "$scratch/test.txt" 2>&1 \
        && pass "zki test passes on $written" || fail "zki test $written: $(cat "$scratch/test.txt")"
    check_payload "$scratch/checkout/$written" "from a checkout"
else
    fail "'${words[*]}' in a fresh folder: exit $rc, $written $( [[ -f $scratch/checkout/$written ]] \
        && echo written || echo missing): $(cat "$scratch/package.txt")"
fi

# --- with the Debian package ----------------------------------------------------
command_line=$(quick_start_command '/usr/share/zki/examples/hello/zki.toml')
read -ra words <<<"$command_line"
if ! cmake --install "$bin" --prefix "$scratch/prefix" > "$scratch/install.log" 2>&1; then
    echo "FAIL: cmake --install: $(cat "$scratch/install.log")" >&2
    exit 1
fi
[[ ${words[0]} == zki ]] || fail "the Debian package's quick start runs '${words[0]}', not zki"
output=""
for ((i = 1; i < ${#words[@]}; i++)); do
    words[i]=${words[i]/#\/usr\/share\//$scratch/prefix/share/}
    [[ ${words[i - 1]} == -o ]] && output=${words[i]}
done
[[ -n $output ]] || fail "the Debian package's quick start names no output (-o): the example's own lies under /usr"
mkdir -p "$scratch/user"
set +e
(cd "$scratch/user" && "$scratch/prefix/bin/zki" "${words[@]:1}") > "$scratch/package-deb.txt" 2>&1
rc=$?
set -e
if [[ $rc -eq 0 && -n $output && -f $scratch/user/$output ]]; then
    pass "the installed example packs: zki ${words[*]:1}"
    "$zki" test -q "$scratch/user/$output" > "$scratch/test-deb.txt" 2>&1 \
        && pass "zki test passes on the installed example's package" \
        || fail "zki test $output: $(cat "$scratch/test-deb.txt")"
    check_payload "$scratch/user/$output" "from the installed example"
else
    fail "zki ${words[*]:1}: exit $rc: $(cat "$scratch/package-deb.txt")"
fi

finish_checks "the README's quick start works as written"
