#!/usr/bin/env bash
# End to end under Wine: paths that Windows users have. A package saved in a
# folder whose name lies outside the ANSI code page installs files with
# such names into such a folder; a target directory of about 300
# characters installs; zki.exe lists, tests and extracts an archive whose
# own path and entry names are non-ASCII. Installed files are checked from
# this side, byte for byte.
# The Windows build tree is named by ZKI_WINDOWS_BUILD_DIR. With CI=true a
# missing Wine or Windows build is a failure; elsewhere the test is skipped
# with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "Unicode and long paths under Wine"

zki_exe=$win/programs/zki/zki.exe
require_built "$zki" "$launcher" "$installer" "$zki_exe"

wine_scratch e2e-unicode-wine
wine_boot
drive_c=$WINEPREFIX/drive_c

# The payload: names in two-, three- and four-byte UTF-8, one in a folder.
payload=$scratch/payload
mkdir -p "$payload/Ordner ä"
printf 'caf\xc3\xa9 au lait\r\n' > "$payload/café.txt"
printf 'nihon\r\n' > "$payload/日本.txt"
printf 'smile\r\n' > "$payload/😀 smile.txt"
head -c 3000 /dev/urandom > "$payload/Ordner ä/data ö.bin"

# check_tree NAME DIR: DIR holds the payload byte for byte.
check_tree() {
    if installed_tree_equals "$payload" "$2" > "$scratch/diff" 2>&1; then
        pass "$1: every file installed byte for byte"
    else
        fail "$1: installed files differ: $(cat "$scratch/diff")"
    fi
}

# 1. A package in C:\Ünï 日本\ installs into C:\Zïel 目標\.
downloads="$drive_c/Ünï 日本"
mkdir -p "$downloads"
"$zki" package -q --arch "$flavour" -o "$downloads/setup.exe" --launcher "$launcher" --installer "$installer" \
    --name 'Café' --target 'C:\Zïel 目標' -C "$payload" .
wine_run "$downloads" "$scratch/run1" "$downloads/setup.exe"
[[ $rc -eq 0 ]] && pass "package in C:\\Ünï 日本 exits with 0" || fail "exit code $rc: $(cat "$scratch/run1.err")"
check_tree 'C:\Zïel 目標' "$drive_c/Zïel 目標"
listed=$(tr -d '\r' < "$(record_file "$drive_c" installed-files.txt 'C:\Zïel 目標')" 2>/dev/null | LC_ALL=C sort || true)
expected=$(cd "$payload" && find . -type f | sed 's|^\./||; s|/|\\|g' | LC_ALL=C sort)
[[ $listed == "$expected" ]] && pass "installed-files.txt holds the names as UTF-8" \
    || fail "installed-files.txt: [$listed], expected [$expected]"

# 2. A target of about 300 characters: every file's path passes 260.
long='C:\Program Files'
while ((${#long} < 290)); do long+='\Ziemlich lange Verzeichnisnamen'; done
"$zki" package -q --arch "$flavour" -o "$scratch/long-setup.exe" --launcher "$launcher" --installer "$installer" \
    --name Long --target "$long" -C "$payload" .
wine_run "$scratch" "$scratch/run2" "$scratch/long-setup.exe"
[[ $rc -eq 0 ]] && pass "a target of ${#long} characters installs (exit 0)" || fail "exit code $rc: $(cat "$scratch/run2.err")"
long_unix=$drive_c/${long#C:\\}
check_tree "target of ${#long} characters" "${long_unix//\\//}"

# 3. zki.exe on an archive whose own path and entry names are non-ASCII.
work="$drive_c/Ärchive 書類"
mkdir -p "$work"
"$zki" create -q "$work/Übersicht 一覧.zki" -C "$payload" .
win_archive='C:\Ärchive 書類\Übersicht 一覧.zki'
wine_run "$work" "$scratch/list" "$zki_exe" list "$win_archive"
[[ $rc -eq 0 ]] && pass "zki.exe lists $win_archive" || fail "zki.exe list exit code $rc: $(cat "$scratch/list.err")"
for name in 'café.txt' '日本.txt' '😀 smile.txt' 'Ordner ä\data ö.bin'; do
    grep -qF "$name" "$scratch/list" && pass "zki.exe list shows $name" || fail "zki.exe list lacks $name: $(cat "$scratch/list")"
done
wine_run "$work" "$scratch/test" "$zki_exe" test -q "$win_archive"
[[ $rc -eq 0 ]] && pass "zki.exe tests it" || fail "zki.exe test exit code $rc: $(cat "$scratch/test.err")"
wine_run "$work" "$scratch/extract" "$zki_exe" extract -q -C 'C:\Ärchive 書類\Ausgabe 出力' "$win_archive"
[[ $rc -eq 0 ]] && pass "zki.exe extracts it" || fail "zki.exe extract exit code $rc: $(cat "$scratch/extract.err")"
check_tree "zki.exe extract" "$work/Ausgabe 出力"

finish_checks "all Unicode and long-path checks passed under Wine"
