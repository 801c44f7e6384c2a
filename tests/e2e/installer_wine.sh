#!/usr/bin/env bash
# End to end under Wine: the installer as deployment tools and users meet
# it. "setup.exe /S" installs silently with exit code 0 and registers the
# package in the system's list of installed programs, with what listings
# and package managers read there (version, publisher, links, the day of the
# install, the version's numbers as DWORDs); the registered quiet
# uninstall command removes the files, the directories, the registration
# and the uninstaller itself; /D= directs the target; a damaged package
# under /S exits 1 and installs nothing. An x64 package's installer is a
# 64-bit program: in a 64-bit prefix it installs into C:\Program Files (not
# Program Files (x86)) and registers in the 64-bit view of the registry.
# The Windows build tree is named by ZKI_WINDOWS_BUILD_DIR. With CI=true a
# missing Wine or Windows build is a failure; elsewhere the test is skipped
# with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "the installer under Wine"

require_built "$zki" "$launcher" "$installer"

wine_scratch e2e-installer-wine
wine_boot
drive_c=$WINEPREFIX/drive_c
program_files=$(winepath -u 'C:\Program Files' 2>/dev/null)
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hello World'

mkdir -p "$scratch/dist"
"$zki" package -q --arch "$flavour" -o "$scratch/dist/setup.exe" --launcher "$launcher" --installer "$installer" \
    --name 'Hello World' --version 1.2.3 --company 'Example Ltd' --homepage 'https://example.com/hello' \
    --support-url 'https://example.com/hello/help' -C "$src/examples/hello" .

# check_tree NAME DIR: DIR holds examples/hello byte for byte.
check_tree() {
    if installed_tree_equals \
        "$src/examples/hello" "$2" > "$scratch/diff" 2>&1; then
        pass "$1: every file installed byte for byte"
    else
        fail "$1: $(cat "$scratch/diff")"
    fi
}

# 1. Silent install into the default target, %ProgramFiles%\Hello World.
day_before=$(date +%Y%m%d)
wine_run "$scratch/dist" "$scratch/silent" "$scratch/dist/setup.exe" /S
[[ $rc -eq 0 ]] && pass "setup.exe /S exits with 0" || fail "setup.exe /S exit code $rc: $(cat "$scratch/silent.err")"
target="$program_files/Hello World"
check_tree "silent install" "$target"
[[ -f $target/uninstall.exe ]] && pass "uninstall.exe placed beside the files" || fail "no uninstall.exe in $target"
# Installing again over the installed package replaces it, uninstall.exe too.
wine_run "$scratch/dist" "$scratch/again" "$scratch/dist/setup.exe" /S
[[ $rc -eq 0 ]] && pass "installing again exits with 0" || fail "installing again: exit code $rc: $(cat "$scratch/again.err")"
check_tree "installed again" "$target"

# 2. The registration, as the system's tools read it.
wine reg query "$key" > "$scratch/reg" 2>/dev/null || true
tr -d '\r' < "$scratch/reg" > "$scratch/reg.txt"
if [[ $flavour == x64 ]]; then
    [[ $target != *"(x86)"* && ! -e "$drive_c/Program Files (x86)/Hello World" ]] \
        && pass "x64: installed into C:\\Program Files, not Program Files (x86)" \
        || fail "x64: installed into $target"
    wine reg query "$key" /reg:64 >/dev/null 2>&1 && pass "x64: registered in the 64-bit registry view" \
        || fail "x64: no $key in the 64-bit registry view"
    if wine reg query "$key" /reg:32 >/dev/null 2>&1; then fail "x64: $key is in the 32-bit registry view"
    else pass "x64: nothing registered in the 32-bit registry view"; fi
fi
for value in DisplayName InstallLocation UninstallString QuietUninstallString EstimatedSize NoModify NoRepair; do
    grep -q "^ *$value " "$scratch/reg.txt" && pass "registry value $value" || fail "no $value under $key: $(cat "$scratch/reg.txt")"
done
grep -q 'DisplayName *REG_SZ *Hello World$' "$scratch/reg.txt" && pass "DisplayName is the package name" \
    || fail "DisplayName: $(grep DisplayName "$scratch/reg.txt")"
# What listings read: the texts as given, the numbers of the version.
for expected in 'DisplayVersion REG_SZ 1.2.3' 'Publisher REG_SZ Example Ltd' \
    'URLInfoAbout REG_SZ https://example.com/hello' 'HelpLink REG_SZ https://example.com/hello/help' \
    'VersionMajor REG_DWORD 0x1' 'VersionMinor REG_DWORD 0x2'; do
    read -r name type value <<<"$expected"
    grep -Eq "^ *$name +$type +$value\$" "$scratch/reg.txt" && pass "$name is $value" \
        || fail "$name: expected $type $value: $(grep "$name" "$scratch/reg.txt" || echo none)"
done
# The day of the install, by the machine's clock (the run may cross midnight).
install_date=$(sed -n 's/^ *InstallDate *REG_SZ *//p' "$scratch/reg.txt")
[[ $install_date == "$day_before" || $install_date == "$(date +%Y%m%d)" ]] && pass "InstallDate is today, $install_date" \
    || fail "InstallDate: [$install_date], today is $(date +%Y%m%d)"
wine uninstaller --list > "$scratch/programs" 2>/dev/null || true
grep -q 'Hello World' "$scratch/programs" && pass "the installed-programs list names the package" \
    || fail "uninstaller --list: $(cat "$scratch/programs")"

# 3. The registered quiet uninstall command removes everything.
quiet=$(sed -n 's/^ *QuietUninstallString *REG_SZ *//p' "$scratch/reg.txt")
program=$(sed -E 's/^"([^"]*)".*/\1/' <<<"$quiet")
switches=$(sed -E 's/^"[^"]*" *//' <<<"$quiet")
[[ $switches == "/UNINSTALL /S" ]] && pass "quiet uninstall command: $quiet" || fail "quiet uninstall command: [$quiet]"
# shellcheck disable=SC2086
wine_run "$scratch/dist" "$scratch/uninstall" "$program" $switches
[[ $rc -eq 0 ]] && pass "uninstall exits with 0" || fail "uninstall exit code $rc: $(cat "$scratch/uninstall.err")"
for _ in $(seq 1 100); do
    [[ -e $target ]] || break
    sleep 0.2
done
[[ ! -e $target ]] && pass "the files, the directories and uninstall.exe are gone" \
    || fail "left behind: $(find "$target")"
if wine reg query "$key" >/dev/null 2>&1; then fail "the registry key is still there"; else pass "the registry key is gone"; fi

# 4. /D= directs the target; the rest of the command line is the directory.
wine_run "$scratch/dist" "$scratch/directed" "$scratch/dist/setup.exe" /S '/D=C:\Other Place\Hello'
[[ $rc -eq 0 ]] && pass "/D= install exits with 0" || fail "/D= install exit code $rc: $(cat "$scratch/directed.err")"
check_tree "/D=C:\\Other Place\\Hello" "$drive_c/Other Place/Hello"

# 5. A damaged package under /S: exit 1, nothing installed, no window.
cp "$scratch/dist/setup.exe" "$scratch/dist/damaged.exe"
flip_byte "$scratch/dist/damaged.exe" $(($(stat -c %s "$scratch/dist/damaged.exe") - 20))
wine_run "$scratch/dist" "$scratch/damaged" "$scratch/dist/damaged.exe" /S '/D=C:\Damaged'
[[ $rc -eq 1 ]] && pass "damaged package under /S exits with 1" || fail "damaged package exit code $rc"
[[ ! -e $drive_c/Damaged ]] && pass "damaged package installed nothing" || fail "written: $(find "$drive_c/Damaged")"

# 6. An admin install trusts no folder that others can change: one every
# user may write is refused before anything changes; one it makes itself it
# protects, and installing there again is an upgrade like any other.
mkdir -p "$scratch/shared"
chmod 777 "$scratch/shared"
shared="Z:$(sed 's|/|\\|g' <<<"$scratch/shared")"
wine_run "$scratch/dist" "$scratch/shared-run" "$scratch/dist/setup.exe" /S \
    "/LOG=Z:$(sed 's|/|\\|g' <<<"$scratch/shared.log")" "/D=$shared"
[[ $rc -eq 1 ]] && pass "a folder every user may write: exit 1" || fail "a folder every user may write: exit code $rc"
grep -q "can be changed by users who are not administrators" "$scratch/shared.log" \
    && pass "the log says why" || fail "log of the refusal: $(cat "$scratch/shared.log")"
[[ -z $(ls -A "$scratch/shared") ]] && pass "nothing written into it" || fail "written: $(ls -A "$scratch/shared")"
for run in made again; do
    wine_run "$scratch/dist" "$scratch/tools-$run" "$scratch/dist/setup.exe" /S '/D=C:\Tools\Hello'
    [[ $rc -eq 0 ]] && pass "a new folder C:\\Tools\\Hello ($run): exit 0" \
        || fail "C:\\Tools\\Hello ($run): exit code $rc: $(cat "$scratch/tools-$run.err")"
done
check_tree "C:\\Tools\\Hello" "$drive_c/Tools/Hello"

finish_checks "all installer checks passed under Wine"
