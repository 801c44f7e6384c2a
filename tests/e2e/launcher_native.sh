#!/usr/bin/env bash
# End to end on this host: packages made of the native launcher, a stand-in
# installer (records what it saw outside its run folder, exits 3 or as told)
# and two archives, started the way a user starts them. The temporary
# directory and the cache directory (the "Windows directory" here) point
# into a scratch directory, which must hold nothing of a run after it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/launcher.sh"

installer=$bin/tests/programs/TestInstaller
maker=$bin/tests/programs/MakeTestPackage
method=${ZKI_E2E_METHOD:-LH5}
require_built "$launcher" "$installer" "$maker"

scratch=$(mktemp -d "$bin/e2e-launcher-native.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

check_marker_once

printf 'second entry of archive 1\n' > "$scratch/readme.txt"
printf 'archive 2 data\n' > "$scratch/data.bin"

# run_package CASE PACKAGE [ARGUMENT...]: runs it with a fresh temporary and
# cache directory under CASE, the stand-in installer's record in CASE/record
# (its exit code from $exit_code when set); sets rc, and leaves stderr in
# CASE/stderr.
run_package() {
    local case_dir=$1 package=$2
    shift 2
    mkdir -p "$case_dir/tmp" "$case_dir/cache" "$case_dir/record"
    set +e
    (cd "$case_dir" && TMPDIR="$case_dir/tmp" XDG_CACHE_HOME="$case_dir/cache" ZKI_TEST_RECORD="$case_dir/record" \
        ZKI_TEST_EXIT_CODE="${exit_code:-}" timeout 60 "$package" "$@" \
        </dev/null >"$case_dir/stdout" 2>"$case_dir/stderr")
    rc=$?
    set -e
}

# check_installed CASE PACKAGE NAME [ARGUMENT...]: the installer ran from a
# run folder of its own (ZKI and 16 hex digits, in the temporary directory)
# with the exact switches followed by the package's arguments,
# and the archive beside it was archive 1.
check_installed() {
    local case_dir=$1 package=$2 name=$3
    shift 3
    local record=$case_dir/record
    [[ -f $record/VXInstall.args ]] || { fail "$name: the installer did not run to its end before the launcher exited"; return; }
    local where folder
    where=$(sed -n 1p "$record/VXInstall.where")
    folder=$(dirname "$where")
    [[ $where =~ ^$case_dir/tmp/ZKI[0-9a-f]{16}/VXInstall\.exe$ ]] \
        && pass "$name: the installer ran from its own run folder" \
        || fail "$name: the installer ran as $where"
    cmp -s "$record/VXInstall.data" "$package.archive1" && pass "$name: /DATA= names archive 1's copy" \
        || fail "$name: the archive the installer got differs from archive 1"
    local expected
    expected=$(printf '/SOURCE=%s\n/DATA=%s' "$package" "$folder/Setup.tmp"; (($# == 0)) || printf '\n%s' "$@")
    [[ $(cat "$record/VXInstall.args") == "$expected" ]] \
        && pass "$name: switches exact" \
        || fail "$name: switches were [$(cat "$record/VXInstall.args")], expected [$expected]"
    grep -qx "read ok" "$record/VXInstall.package" && pass "$name: the installer can read the held package" \
        || fail "$name: the installer could not read the package: $(cat "$record/VXInstall.package")"
}

# check_nothing_left CASE NAME: no file and no folder of the run remains in
# the temporary or the cache directory.
check_nothing_left() {
    local left
    left=$(find "$1/tmp" "$1/cache" -mindepth 1)
    [[ -z $left ]] && pass "$2: nothing left in the temporary and cache directories" || fail "$2: left behind: $left"
}

# 1. A package in a directory with a space in its name.
case1=$scratch/normal
make_package "$case1/My Setup" "pkg"
run_package "$case1" "$case1/My Setup/pkg"
[[ $rc -eq 3 ]] && pass "package exits with the installer's exit code" || fail "package exit code $rc: $(cat "$case1/stderr")"
check_installed "$case1" "$case1/My Setup/pkg" "normal run"
check_nothing_left "$case1" "normal run"

# 2. Whatever the installer's end (success, failure, cancel), the run folder
# goes. A POSIX exit status keeps the low 8 bits of 1602 (cancelled).
for exit_code in 0 1 1602; do
    case2=$scratch/exit$exit_code
    make_package "$case2" "pkg"
    run_package "$case2" "$case2/pkg"
    [[ $rc -eq $((exit_code & 255)) ]] && pass "installer exit $exit_code: the package exits with it" \
        || fail "installer exit $exit_code: package exit code $rc"
    check_nothing_left "$case2" "installer exit $exit_code"
done
unset exit_code

# 3. The bare launcher carries no payload: a beep, exit 0, no file.
case3=$scratch/bare
mkdir -p "$case3"
cp "$launcher" "$case3/bare"
run_package "$case3" "$case3/bare"
[[ $rc -eq 0 ]] && pass "bare launcher exits with 0" || fail "bare launcher exit code $rc"
grep -q $'\a' "$case3/stderr" && pass "bare launcher beeps" || fail "bare launcher did not beep"
check_nothing_left "$case3" "bare launcher"

# 4. A package cut short inside archive 1: exit 1 with the message.
case4=$scratch/cut
make_package "$case4" "full"
head -c $((P + 4 + N1 / 2)) "$case4/full" > "$case4/cut"
chmod +x "$case4/cut"
run_package "$case4" "$case4/cut"
[[ $rc -eq 1 ]] && pass "cut package exits with 1" || fail "cut package exit code $rc"
grep -q "Stream read error" "$case4/stderr" && pass "cut package reports the read error" \
    || fail "cut package message: [$(cat "$case4/stderr")]"
check_nothing_left "$case4" "cut package"

# 5. The package's own arguments reach the installer after the two switches.
case5=$scratch/arguments
make_package "$case5" "pkg"
arguments=(/S "/D=/opt/My App/" 'say "hi"' 'back\slash\')
run_package "$case5" "$case5/pkg" "${arguments[@]}"
[[ $rc -eq 3 ]] && pass "package with arguments exits with the installer's exit code" || fail "exit code $rc"
check_installed "$case5" "$case5/pkg" "arguments passed through" "${arguments[@]}"

# 6. An installer that cannot start (archive 1 lacks it, so the file stays
# empty): exit 1 with a message that names the installer and the reason.
case6=$scratch/nostart
mkdir -p "$case6"
"$maker" --launcher "$launcher" --output "$case6/pkg" --method "$method" \
    --archive1 "Setup\\readme.txt=$scratch/readme.txt" --archive2 "Data\\data.bin=$scratch/data.bin" >/dev/null
chmod +x "$case6/pkg"
run_package "$case6" "$case6/pkg"
[[ $rc -eq 1 ]] && pass "installer that cannot start: exit 1" || fail "installer that cannot start: exit code $rc"
grep -Eq "Cannot start the installer \"$case6/tmp/ZKI[0-9a-f]{16}/VXInstall.exe\": Exec format error" "$case6/stderr" \
    && pass "the message names the installer and the reason" || fail "message: [$(cat "$case6/stderr")]"
check_nothing_left "$case6" "installer that cannot start"

# 7. Two packages started at once, with one temporary directory: two run
# folders, each installer sees its own archive, nothing left.
case7=$scratch/together
mkdir -p "$case7/tmp" "$case7/cache"
make_package "$case7" "a"
make_package "$case7" "b"
start_together() {
    mkdir -p "$case7/record-$1"
    TMPDIR="$case7/tmp" XDG_CACHE_HOME="$case7/cache" ZKI_TEST_RECORD="$case7/record-$1" timeout 60 "$case7/$1" \
        </dev/null >"$case7/stdout-$1" 2>"$case7/stderr-$1"
}
start_together a & pid_a=$!
start_together b & pid_b=$!
rc_a=0 rc_b=0
wait "$pid_a" || rc_a=$?
wait "$pid_b" || rc_b=$?
[[ $rc_a -eq 3 && $rc_b -eq 3 ]] && pass "two packages at once: both exit with the installer's exit code" \
    || fail "two packages at once: exit codes $rc_a and $rc_b: $(cat "$case7/stderr-a" "$case7/stderr-b")"
for p in a b; do
    cmp -s "$case7/record-$p/VXInstall.data" "$case7/$p.archive1" \
        || fail "two packages at once: $p's installer got another archive"
done
[[ $(sed -n 1p "$case7/record-a/VXInstall.where") != "$(sed -n 1p "$case7/record-b/VXInstall.where")" ]] \
    && pass "two packages at once: two run folders" || fail "two packages at once: one run folder for both"
check_nothing_left "$case7" "two packages at once"

finish_checks "all launcher checks passed (entries stored with method $method)"
