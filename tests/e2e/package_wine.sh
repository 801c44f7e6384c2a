#!/usr/bin/env bash
# End to end under Wine: zki (native) packages examples/hello with the
# Windows launcher and the Windows VXInstall; the package runs in a fresh
# Wine prefix created once for this run, and the installed files are checked
# inside the prefix. A damaged payload makes the installer exit non-zero
# with nothing written. The Windows zki.exe also tests the package.
# The Windows build tree is named by ZKI_WINDOWS_BUILD_DIR. With CI=true a
# missing Wine or Windows build is a failure; elsewhere the test is skipped
# with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "packages under Wine"

zki_exe=$win/programs/zki/zki.exe
require_built "$zki" "$launcher" "$installer" "$zki_exe"

wine_scratch e2e-package-wine

wine_boot
drive_c=$WINEPREFIX/drive_c

# %SystemDrive% is expanded by the installer inside Windows.
mkdir -p "$scratch/dist"
"$zki" package -q --arch "$flavour" -o "$scratch/dist/hello-setup.exe" --launcher "$launcher" --installer "$installer" \
    --name Hello --target '%SystemDrive%\zki-e2e\Hello' -C "$src/examples/hello" .

# run_leftovers: what a run of the launcher may leave in the prefix (its
# run folder, the temporary archive 1 file, the installer program); none.
run_leftovers() { find "$drive_c" \( -name 'ZKI*' -o -name 'VXInstall.exe' \) 2>/dev/null; }

# 0. The Windows zki reads the package.
wine_run "$scratch/dist" "$scratch/zki-test" "$zki_exe" test -q 'Z:'"$(sed 's|/|\\|g' <<<"$scratch/dist/hello-setup.exe")"
[[ $rc -eq 0 ]] && pass "zki.exe tests the package" || fail "zki.exe test exit code $rc: $(cat "$scratch/zki-test.err")"

# 0b. zki.exe and the native zki write the same archive, at the default
# level and at the optimal parse's (whose prices are integers).
cat "$src/README.md" "$launcher" > "$scratch/dist/data.bin"
export SOURCE_DATE_EPOCH=1700000000
for level in 6 9; do
    (cd "$scratch/dist" && "$zki" create -q -l "$level" "native$level.zki" data.bin)
    wine_run "$scratch/dist" "$scratch/zki-create$level" "$zki_exe" create -q -l "$level" "wine$level.zki" data.bin
    if [[ $rc -eq 0 ]] && cmp -s "$scratch/dist/native$level.zki" "$scratch/dist/wine$level.zki"; then
        pass "zki.exe create -l $level writes the native zki's archive byte for byte"
    else
        fail "zki.exe create -l $level: exit code $rc, archives differ: $(cat "$scratch/zki-create$level.err")"
    fi
done
unset SOURCE_DATE_EPOCH

# 1. The package installs the files.
wine_run "$scratch/dist" "$scratch/run1" "$scratch/dist/hello-setup.exe"
[[ $rc -eq 0 ]] && pass "package exits with 0" || fail "package exit code $rc: $(cat "$scratch/run1.err")"
target=$drive_c/zki-e2e/Hello
if installed_tree_equals "$src/examples/hello" "$target" > "$scratch/diff" 2>&1; then
    pass "every file installed byte for byte in C:\\zki-e2e\\Hello"
else
    fail "installed files differ: $(cat "$scratch/diff")"
fi
expected=$(cd "$src/examples/hello" && find . -type f | sed 's|^\./||; s|/|\\|g' | LC_ALL=C sort)
list=$(record_file "$drive_c" installed-files.txt 'C:\zki-e2e\Hello')
[[ -n $list && ! -e $target/installed-files.txt ]] && pass "the list of installed files is kept outside the target" \
    || fail "no record of the install outside the target (${list:-none})"
listed=$(tr -d '\r' < "$list" 2>/dev/null | LC_ALL=C sort || true)
[[ $listed == "$expected" ]] && pass "installed-files.txt lists the files with backslashes" \
    || fail "installed-files.txt: [$listed], expected [$expected]"
[[ -z $(run_leftovers) ]] && pass "the run left no run folder, archive 1 file or installer program" \
    || fail "left behind: $(run_leftovers)"

# 2. A damaged payload: a byte inside the last entry's data changes.
cp "$scratch/dist/hello-setup.exe" "$scratch/dist/damaged-setup.exe"
flip_byte "$scratch/dist/damaged-setup.exe" $(($(stat -c %s "$scratch/dist/damaged-setup.exe") - 20))
rm -rf "$target"

# 2a. The Windows installer itself, started with the launcher's switches.
"$zki" info "$scratch/dist/damaged-setup.exe" > "$scratch/info.txt"
n1_line=$(grep 'archive 1 size N1' "$scratch/info.txt")
n1=$(sed -E 's/.*N1 +([0-9]+) .*/\1/' <<<"$n1_line")
a1=$(sed -E 's/.*at offset ([0-9]+)\)/\1/' <<<"$n1_line")
dd if="$scratch/dist/damaged-setup.exe" of="$scratch/dist/ZKIdata.tmp" bs=1 skip="$a1" count="$n1" status=none
cp "$installer" "$scratch/dist/VXInstall.exe"
wine_run "$scratch/dist" "$scratch/run2" "$scratch/dist/VXInstall.exe" "/SOURCE=Z:$(sed 's|/|\\|g' <<<"$scratch/dist/damaged-setup.exe")" \
    "/DATA=Z:$(sed 's|/|\\|g' <<<"$scratch/dist/ZKIdata.tmp")"
[[ $rc -ne 0 && $rc -ne 124 ]] && pass "VXInstall.exe exits with $rc on a damaged payload: $(head -1 "$scratch/run2.err")" \
    || fail "VXInstall.exe exit code $rc on a damaged payload"
[[ ! -e $target ]] && pass "nothing written for a damaged payload" || fail "files written: $(find "$target")"
[[ -f $scratch/dist/ZKIdata.tmp ]] && pass "archive 1 file kept after the failed install" || fail "archive 1 file removed"
[[ -z $(find "$drive_c/zki-e2e" -name '*.zkitmp' 2>/dev/null) ]] && pass "no temporary file left behind" \
    || fail "temporary files left: $(find "$drive_c/zki-e2e" -name '*.zkitmp')"

# 2b. Through the launcher, which exits with the installer's exit code.
wine_run "$scratch/dist" "$scratch/run3" "$scratch/dist/damaged-setup.exe"
[[ $rc -eq 1 ]] && pass "damaged package: the launcher reports the failed install (exit 1)" || fail "damaged package: launcher exit code $rc"
[[ ! -e $target ]] && pass "damaged package installed nothing" || fail "files written: $(find "$target")"
[[ -z $(run_leftovers) ]] && pass "the failed run left nothing behind either" || fail "left behind: $(run_leftovers)"

finish_checks "all Windows package checks passed under Wine"
