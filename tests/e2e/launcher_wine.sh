#!/usr/bin/env bash
# End to end under Wine: packages made of the Windows launcher and a Windows
# stand-in installer (it records what it saw outside its run folder, which
# the launcher removes), and one made by zki with the real installer, run in
# a fresh Wine prefix created once for this run. After every run nothing of
# it is left in C:\windows, C:\windows\Temp or the user's %TEMP%.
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
vxinstall=$win/programs/installer/VXInstall.exe
maker=$bin/tests/programs/MakeTestPackage
require_built "$launcher" "$installer" "$maker" "$zki" "$vxinstall"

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
drive_c=$WINEPREFIX/drive_c
windir=$drive_c/windows
usertemp=$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')")
wintemp=$(winepath -u 'C:\windows\Temp')  # Wine keeps it as temp
for dir in "$usertemp" "$wintemp"; do
    [[ -d $dir ]] || { echo "FAIL: the temporary directory [$dir] is not there" >&2; exit 1; }
done

printf 'second entry of archive 1\r\n' > "$scratch/readme.txt"
printf 'archive 2 data\r\n' > "$scratch/data.bin"

# run_package PACKAGE [ARGUMENT...]: sets rc (a hang shows as 124 from
# timeout); the stand-in installer's record goes to $scratch/record, its
# exit code is $exit_code when set.
run_package() {
    local package=$1
    shift
    rm -rf "$scratch/record"
    mkdir -p "$scratch/record"
    set +e
    (cd "$(dirname "$package")" && ZKI_TEST_RECORD=$(winepath -w "$scratch/record") ZKI_TEST_EXIT_CODE=${exit_code:-} \
        timeout 120 wine "$package" "$@" </dev/null >"$scratch/stdout" 2>"$scratch/stderr")
    rc=$?
    set -e
}

# check_nothing_left NAME: no VXInstall.exe and nothing named ZKI* (a run
# folder, a temporary file) in C:\windows, C:\windows\Temp or the user's
# temporary directory.
check_nothing_left() {
    local left
    left=$(find "$windir" "$wintemp" "$usertemp" -maxdepth 1 -mindepth 1 \( -name 'ZKI*' -o -name VXInstall.exe \) \
        2>/dev/null | sort -u)
    [[ -z $left ]] && pass "$1: no run folder, ZKI* file or VXInstall.exe left" || fail "$1: left behind: $left"
}

# check_installed PACKAGE NAME [ARGUMENT...]: the installer ran from a run
# folder of its own (ZKI and 16 hex digits; in C:\windows\Temp when the run
# was elevated, else in the user's temporary directory) with the exact
# switches, then the package's arguments; the archive beside it was
# archive 1; while it ran, the package could be read but neither opened for
# writing nor renamed.
check_installed() {
    local package=$1 name=$2 record=$scratch/record
    shift 2
    [[ -f $record/VXInstall.args ]] || { fail "$name: no record (the installer did not run, or the launcher did not wait)"; return; }
    local where elevated parent folder
    where=$(sed -n 1p "$record/VXInstall.where" | tr -d '\r')
    elevated=$(sed -n 2p "$record/VXInstall.where" | tr -d '\r')
    parent=$(winepath -w "$usertemp" | tr -d '\r')
    [[ $elevated == elevated ]] && parent='C:\windows\Temp'
    folder=${where%\\VXInstall.exe}
    # Windows names are compared ignoring case; Wine reports C:\windows\temp.
    local made_in=${folder%\\*}
    if [[ ${made_in,,} == "${parent,,}" && ${folder##*\\} =~ ^ZKI[0-9a-f]{16}$ ]]; then
        pass "$name: the installer ran from a run folder of its own in $parent ($elevated)"
    else
        fail "$name: the installer ran as [$where] ($elevated), expected a run folder in $parent"
    fi
    local source data
    source=$(sed -n 1p "$record/VXInstall.args")
    data=$(sed -n 2p "$record/VXInstall.args")
    [[ $(wc -l < "$record/VXInstall.args") -eq $((2 + $#)) ]] \
        || fail "$name: expected $((2 + $#)) arguments: [$(cat "$record/VXInstall.args")]"
    if (($# > 0)); then
        [[ $(tail -n +3 "$record/VXInstall.args") == "$(printf '%s\n' "$@" | sed '$s/\n$//')" ]] \
            && pass "$name: the package's arguments follow the switches, exact" \
            || fail "$name: arguments [$(tail -n +3 "$record/VXInstall.args")], expected [$*]"
    fi
    [[ $source == "/SOURCE=$(winepath -w "$package")" ]] && pass "$name: /SOURCE= exact ($source)" \
        || fail "$name: got [$source], expected [/SOURCE=$(winepath -w "$package")]"
    [[ ${data,,} == "/data=${folder,,}\\setup.tmp" ]] && pass "$name: /DATA= names the archive in the run folder" \
        || fail "$name: got [$data], expected [/DATA=$folder\\Setup.tmp]"
    cmp -s "$record/VXInstall.data" "$package.archive1" && pass "$name: the archive was archive 1" \
        || fail "$name: the archive differs from archive 1"
    local held
    held=$(tr -d '\r' < "$record/VXInstall.package" | paste -sd, -)
    [[ $held == "read ok,write refused,rename refused" ]] \
        && pass "$name: the package was held: others could read it, not write or rename it" \
        || fail "$name: while the installer ran: $held"
}

# 1. A package in a folder with a space in its name.
make_package "$scratch/My Setup" "pkg.exe"
run_package "$scratch/My Setup/pkg.exe"
[[ $rc -eq 3 ]] && pass "package exits with the installer's exit code" || fail "package exit code $rc: $(cat "$scratch/stderr")"
check_installed "$scratch/My Setup/pkg.exe" "normal run"
check_nothing_left "normal run"

# 2. Whatever the installer's end (success, failure, cancelled), the run
# folder goes. Wine hands the low 8 bits of an exit code to its caller
# here, 66 of 1602 (cancelled).
for exit_code in 0 1 1602; do
    make_package "$scratch/exit$exit_code" "pkg.exe"
    run_package "$scratch/exit$exit_code/pkg.exe"
    [[ $rc -eq $((exit_code & 255)) ]] && pass "installer exit $exit_code: the package exits with it" \
        || fail "installer exit $exit_code: package exit code $rc"
    check_nothing_left "installer exit $exit_code"
done
unset exit_code

# 3. The bare launcher: no payload, exit 0, no folder.
mkdir -p "$scratch/bare"
cp "$launcher" "$scratch/bare/bare.exe"
run_package "$scratch/bare/bare.exe"
[[ $rc -eq 0 ]] && pass "bare launcher exits with 0" || fail "bare launcher exit code $rc"
check_nothing_left "bare launcher"

# 4. Cut short inside archive 1: exit 1 (the error box has no display to
# appear on and returns at once), no hang, nothing left.
make_package "$scratch/cut" "full.exe"
head -c $((P + 4 + N1 / 2)) "$scratch/cut/full.exe" > "$scratch/cut/cut.exe"
run_package "$scratch/cut/cut.exe"
[[ $rc -eq 1 ]] && pass "cut package exits with 1" || fail "cut package exit code $rc (124: it hung)"
check_nothing_left "cut package"

# 5. The package's own arguments reach the installer after the two switches.
make_package "$scratch/arguments" "setup.exe"
arguments=(/S '/D=C:\Program Files\My App\' 'say "hi"')
run_package "$scratch/arguments/setup.exe" "${arguments[@]}"
[[ $rc -eq 3 ]] && pass "package with arguments exits with the installer's exit code" || fail "exit code $rc"
check_installed "$scratch/arguments/setup.exe" "arguments" "${arguments[@]}"

# 6. An installer that cannot start (archive 1 lacks it, so the file stays
# empty): exit 1, not 0, and the folder goes all the same.
"$maker" --launcher "$launcher" --output "$scratch/nostart.exe" --method "$method" \
    --archive1 "Setup\\readme.txt=$scratch/readme.txt" --archive2 "Data\\data.bin=$scratch/data.bin" >/dev/null
run_package "$scratch/nostart.exe"
[[ $rc -eq 1 ]] && pass "installer that cannot start: exit 1" || fail "installer that cannot start: exit code $rc"
check_nothing_left "installer that cannot start"

# 7. Two packages started at once: both run, each from its own folder.
make_package "$scratch/together" "a.exe"
make_package "$scratch/together" "b.exe"
for p in a b; do
    mkdir -p "$scratch/record-$p"
    (cd "$scratch/together" && ZKI_TEST_RECORD=$(winepath -w "$scratch/record-$p") \
        timeout 120 wine "$scratch/together/$p.exe" </dev/null >"$scratch/stdout-$p" 2>"$scratch/stderr-$p") &
    eval "pid_$p=\$!"
done
rc_a=0 rc_b=0
wait "$pid_a" || rc_a=$?
wait "$pid_b" || rc_b=$?
[[ $rc_a -eq 3 && $rc_b -eq 3 ]] && pass "two packages at once: both exit with the installer's exit code" \
    || fail "two packages at once: exit codes $rc_a and $rc_b"
for p in a b; do
    cmp -s "$scratch/record-$p/VXInstall.data" "$scratch/together/$p.exe.archive1" \
        || fail "two packages at once: $p's installer did not get its archive 1"
done
[[ $(sed -n 1p "$scratch/record-a/VXInstall.where") != "$(sed -n 1p "$scratch/record-b/VXInstall.where")" ]] \
    && pass "two packages at once: two run folders" || fail "two packages at once: one run folder for both"
check_nothing_left "two packages at once"

# 8. A real package and the real installer, silent: installed, then a
# damaged copy (a byte inside archive 2 changed) fails with exit 1. Neither
# leaves anything behind, and the installer could read the held package.
mkdir -p "$scratch/real"
"$zki" package -q --arch "$flavour" -o "$scratch/real/hello-setup.exe" --launcher "$launcher" \
    --installer "$vxinstall" --name Hello --target 'C:\zki-e2e\Hello' -C "$src/examples/hello" .
run_package "$scratch/real/hello-setup.exe" /S
[[ $rc -eq 0 ]] && pass "real package, silent: installed (exit 0)" || fail "real package: exit code $rc: $(cat "$scratch/stderr")"
[[ -d $drive_c/zki-e2e/Hello ]] || fail "real package: nothing installed in C:\\zki-e2e\\Hello"
check_nothing_left "real package"
cp "$scratch/real/hello-setup.exe" "$scratch/real/damaged-setup.exe"
flip_byte "$scratch/real/damaged-setup.exe" $(($(stat -c %s "$scratch/real/damaged-setup.exe") - 20))
rm -rf "$drive_c/zki-e2e"
run_package "$scratch/real/damaged-setup.exe" /S
[[ $rc -eq 1 ]] && pass "damaged package, silent: the failed install's exit 1" || fail "damaged package: exit code $rc"
check_nothing_left "damaged package"

finish_checks "all Windows launcher checks passed under Wine (entries stored with method $method)"
