#!/usr/bin/env bash
# End to end on this host: packages made of the native launcher, a stand-in
# installer (records its arguments, exits 3) and two archives, started the
# way a user starts them. The temporary directory and the cache directory
# (the "Windows directory" here) point into a scratch directory.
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

# run_package CASE PACKAGE: runs it with a fresh temporary and cache directory
# under CASE; sets rc, and leaves stderr in CASE/stderr.
run_package() {
    local case_dir=$1 package=$2
    shift 2
    mkdir -p "$case_dir/tmp" "$case_dir/cache"
    set +e
    (cd "$case_dir" && TMPDIR="$case_dir/tmp" XDG_CACHE_HOME="$case_dir/cache" timeout 60 "$package" "$@" \
        </dev/null >"$case_dir/stdout" 2>"$case_dir/stderr")
    rc=$?
    set -e
}

# check_installed CASE PACKAGE DIR NAME [ARGUMENT...]: the installer ran from
# DIR with the exact switches followed by the package's arguments, and the
# temporary archive is archive 1.
check_installed() {
    local case_dir=$1 package=$2 dir=$3 name=$4
    shift 4
    local archives=("$case_dir"/tmp/ZKI*.tmp)
    [[ ${#archives[@]} -eq 1 && -f ${archives[0]} ]] || { fail "$name: expected one ZKI*.tmp, got ${archives[*]}"; return; }
    cmp -s "${archives[0]}" "$package.archive1" || fail "$name: temporary archive differs from archive 1"
    cmp -s "$dir/VXInstall.exe" "$installer" || fail "$name: VXInstall.exe in $dir differs from the installer"
    [[ -f $dir/VXInstall.args ]] || { fail "$name: the installer did not run to its end before the launcher exited"; return; }
    local expected
    expected=$(printf '/SOURCE=%s\n/DATA=%s' "$package" "${archives[0]}"; (($# == 0)) || printf '\n%s' "$@")
    [[ $(cat "$dir/VXInstall.args") == "$expected" ]] \
        && pass "$name: switches exact" \
        || fail "$name: switches were [$(cat "$dir/VXInstall.args")], expected [$expected]"
}

# 1. A package in a directory with a space in its name.
case1=$scratch/normal
make_package "$case1/My Setup" "pkg"
run_package "$case1" "$case1/My Setup/pkg"
[[ $rc -eq 3 ]] && pass "package exits with the installer's exit code" || fail "package exit code $rc: $(cat "$case1/stderr")"
check_installed "$case1" "$case1/My Setup/pkg" "$case1/cache" "cache directory"
[[ ! -e $case1/tmp/VXInstall.exe ]] || fail "installer also placed in the temporary directory"

# 2. The cache directory refuses the installer: it goes to the temporary directory.
case2=$scratch/fallback
make_package "$case2" "pkg"
mkdir -p "$case2/cache/VXInstall.exe"
run_package "$case2" "$case2/pkg"
[[ $rc -eq 3 ]] && pass "fallback exits with the installer's exit code" || fail "fallback exit code $rc: $(cat "$case2/stderr")"
check_installed "$case2" "$case2/pkg" "$case2/tmp" "temporary directory fallback"

# 3. The bare launcher carries no payload: a beep, exit 0, no file.
case3=$scratch/bare
mkdir -p "$case3"
cp "$launcher" "$case3/bare"
run_package "$case3" "$case3/bare"
[[ $rc -eq 0 ]] && pass "bare launcher exits with 0" || fail "bare launcher exit code $rc"
grep -q $'\a' "$case3/stderr" && pass "bare launcher beeps" || fail "bare launcher did not beep"
left=$(find "$case3/tmp" "$case3/cache" -mindepth 1)
[[ -z $left ]] && pass "bare launcher created no file" || fail "bare launcher created files: $left"

# 4. A package cut short inside archive 1: exit 1 with the message.
case4=$scratch/cut
make_package "$case4" "full"
head -c $((P + 4 + N1 / 2)) "$case4/full" > "$case4/cut"
chmod +x "$case4/cut"
run_package "$case4" "$case4/cut"
[[ $rc -eq 1 ]] && pass "cut package exits with 1" || fail "cut package exit code $rc"
grep -q "Stream read error" "$case4/stderr" && pass "cut package reports the read error" \
    || fail "cut package message: [$(cat "$case4/stderr")]"
[[ ! -e $case4/cache/VXInstall.exe ]] || fail "cut package created the installer"

# 5. The package's own arguments reach the installer after the two switches.
case5=$scratch/arguments
make_package "$case5" "pkg"
arguments=(/S "/D=/opt/My App/" 'say "hi"' 'back\slash\')
run_package "$case5" "$case5/pkg" "${arguments[@]}"
[[ $rc -eq 3 ]] && pass "package with arguments exits with the installer's exit code" || fail "exit code $rc"
check_installed "$case5" "$case5/pkg" "$case5/cache" "arguments passed through" "${arguments[@]}"

# 6. An installer that cannot start (archive 1 lacks it, so the file stays
# empty): exit 1 with a message that names the installer and the reason.
case6=$scratch/nostart
mkdir -p "$case6"
"$maker" --launcher "$launcher" --output "$case6/pkg" --method "$method" \
    --archive1 "Setup\\readme.txt=$scratch/readme.txt" --archive2 "Data\\data.bin=$scratch/data.bin" >/dev/null
chmod +x "$case6/pkg"
run_package "$case6" "$case6/pkg"
[[ $rc -eq 1 ]] && pass "installer that cannot start: exit 1" || fail "installer that cannot start: exit code $rc"
grep -q "Cannot start the installer \"$case6/cache/VXInstall.exe\": Exec format error" "$case6/stderr" \
    && pass "the message names the installer and the reason" || fail "message: [$(cat "$case6/stderr")]"

finish_checks "all launcher checks passed (entries stored with method $method)"
