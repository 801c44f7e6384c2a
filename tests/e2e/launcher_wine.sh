#!/usr/bin/env bash
# End to end under Wine: packages made of the Windows launcher and a Windows
# stand-in installer, run in a fresh Wine prefix created once for this run.
# The Windows build tree is named by ZKI_WINDOWS_BUILD_DIR. With CI=true a
# missing Wine or Windows build is a failure; elsewhere the test is skipped
# with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"
source "$here/lib/launcher.sh"

method=${ZKI_E2E_METHOD:-LH5}

wine_require "Windows launcher tests under Wine"

installer=$win/tests/programs/TestInstaller.exe
maker=$bin/tests/programs/MakeTestPackage
require_built "$launcher" "$installer" "$maker"

wine_scratch e2e-launcher-wine

# The image: the marker text exactly once, and only system DLLs imported.
check_marker_once
echo "launcher.exe: $(stat -c %s "$launcher") bytes"
objdump=i686-w64-mingw32-objdump
[[ $flavour == x64 ]] && objdump=x86_64-w64-mingw32-objdump
if command -v "$objdump" >/dev/null 2>&1; then
    dlls=$("$objdump" -p "$launcher" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    foreign=$(grep -v -x -E 'kernel32\.dll|user32\.dll|shell32\.dll|msvcrt\.dll|advapi32\.dll|gdi32\.dll|ole32\.dll' <<<"$dlls" || true)
    subsystem=$("$objdump" -p "$launcher" | grep '^Subsystem' || true)
    [[ $subsystem == *"(Windows GUI)"* ]] && pass "launcher.exe is a GUI-subsystem program" || fail "launcher.exe is not a GUI-subsystem program"
    [[ -z $foreign ]] && pass "launcher.exe imports only system DLLs: $(echo $dlls)" \
                      || fail "launcher.exe imports non-system DLLs: $foreign"
fi

wine_boot
windir=$WINEPREFIX/drive_c/windows

printf 'second entry of archive 1\r\n' > "$scratch/readme.txt"
printf 'archive 2 data\r\n' > "$scratch/data.bin"

# run_package PACKAGE: sets rc; a hang shows as 124 from timeout.
run_package() {
    local package=$1
    shift
    set +e
    (cd "$(dirname "$package")" && timeout 120 wine "$package" "$@" </dev/null >"$scratch/stdout" 2>"$scratch/stderr")
    rc=$?
    set -e
}

zki_temp_files() { find "$WINEPREFIX/drive_c" -name 'ZKI*.tmp' 2>/dev/null | wc -l; }

# check_installed PACKAGE UNIXDIR NAME [ARGUMENT...]: the installer ran from
# UNIXDIR with the exact switches, then the package's arguments; the
# temporary archive is archive 1.
check_installed() {
    local package=$1 dir=$2 name=$3
    shift 3
    [[ -f $dir/VXInstall.args ]] || { fail "$name: no record in $dir (the installer did not run, or the launcher did not wait)"; return; }
    cmp -s "$dir/VXInstall.exe" "$installer" || fail "$name: VXInstall.exe in $dir differs from the installer"
    local source data
    source=$(sed -n 1p "$dir/VXInstall.args")
    data=$(sed -n 2p "$dir/VXInstall.args")
    [[ $(wc -l < "$dir/VXInstall.args") -eq $((2 + $#)) ]] \
        || fail "$name: expected $((2 + $#)) arguments: [$(cat "$dir/VXInstall.args")]"
    if (($# > 0)); then
        [[ $(tail -n +3 "$dir/VXInstall.args") == "$(printf '%s\n' "$@" | sed '$s/\n$//')" ]] \
            && pass "$name: the package's arguments follow the switches, exact" \
            || fail "$name: arguments [$(tail -n +3 "$dir/VXInstall.args")], expected [$*]"
    fi
    [[ $source == "/SOURCE=$(winepath -w "$package")" ]] && pass "$name: /SOURCE= exact ($source)" \
        || fail "$name: got [$source], expected [/SOURCE=$(winepath -w "$package")]"
    local archive=${data#/DATA=}
    [[ $data == /DATA=* && ${archive##*\\} == ZKI*.tmp ]] || { fail "$name: got [$data]"; return; }
    cmp -s "$(winepath -u "$archive")" "$package.archive1" && pass "$name: /DATA= names the temporary archive ($archive)" \
        || fail "$name: $archive is not archive 1"
    tempdir=$(dirname "$(winepath -u "$archive")")
}

# 1. The installer goes to C:\windows.
make_package "$scratch/My Setup" "pkg.exe"
run_package "$scratch/My Setup/pkg.exe"
[[ $rc -eq 3 ]] && pass "package exits with the installer's exit code" || fail "package exit code $rc: $(cat "$scratch/stderr")"
tempdir=""
check_installed "$scratch/My Setup/pkg.exe" "$windir" "Windows directory"
rm -f "$windir/VXInstall.args"

# 2. C:\windows\VXInstall.exe cannot be created: the temporary directory.
rm -f "$windir/VXInstall.exe"
mkdir "$windir/VXInstall.exe"
make_package "$scratch/fallback" "pkg.exe"
run_package "$scratch/fallback/pkg.exe"
[[ $rc -eq 3 ]] && pass "fallback exits with the installer's exit code" || fail "fallback exit code $rc: $(cat "$scratch/stderr")"
if [[ -n $tempdir ]]; then
    check_installed "$scratch/fallback/pkg.exe" "$tempdir" "temporary directory fallback"
    [[ ! -e $windir/VXInstall.args ]] || fail "fallback: the installer also ran from C:\\windows"
fi
rmdir "$windir/VXInstall.exe"

# 3. The bare launcher: no payload, exit 0, no file.
before=$(zki_temp_files)
mkdir -p "$scratch/bare"
cp "$launcher" "$scratch/bare/bare.exe"
run_package "$scratch/bare/bare.exe"
[[ $rc -eq 0 ]] && pass "bare launcher exits with 0" || fail "bare launcher exit code $rc"
[[ $(zki_temp_files) -eq $before ]] && pass "bare launcher created no file" || fail "bare launcher created a temporary file"

# 4. Cut short inside archive 1: exit 1 (the error box has no display to
# appear on and returns at once), and no hang.
rm -f "$windir/VXInstall.exe"
make_package "$scratch/cut" "full.exe"
head -c $((P + 4 + N1 / 2)) "$scratch/cut/full.exe" > "$scratch/cut/cut.exe"
run_package "$scratch/cut/cut.exe"
[[ $rc -eq 1 ]] && pass "cut package exits with 1" || fail "cut package exit code $rc (124: it hung)"
[[ ! -e $windir/VXInstall.exe ]] || fail "cut package created the installer"

# 5. The package's own arguments reach the installer after the two switches.
rm -f "$windir/VXInstall.args"
make_package "$scratch/arguments" "setup.exe"
arguments=(/S '/D=C:\Program Files\My App\' 'say "hi"')
run_package "$scratch/arguments/setup.exe" "${arguments[@]}"
[[ $rc -eq 3 ]] && pass "package with arguments exits with the installer's exit code" || fail "exit code $rc"
check_installed "$scratch/arguments/setup.exe" "$windir" "arguments" "${arguments[@]}"

# 6. An installer that cannot start (archive 1 lacks it, so the file stays
# empty): exit 1, not 0.
"$maker" --launcher "$launcher" --output "$scratch/nostart.exe" --method "$method" \
    --archive1 "Setup\\readme.txt=$scratch/readme.txt" --archive2 "Data\\data.bin=$scratch/data.bin" >/dev/null
run_package "$scratch/nostart.exe"
[[ $rc -eq 1 ]] && pass "installer that cannot start: exit 1" || fail "installer that cannot start: exit code $rc"

finish_checks "all Windows launcher checks passed under Wine (entries stored with method $method)"
