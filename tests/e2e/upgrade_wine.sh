#!/usr/bin/env bash
# End to end under Wine: version 2 of a package over version 1, as a
# publisher ships it. Version 1 holds a.txt, old.txt and sub\s.txt;
# version 2 holds a.txt, new.txt and sub\s.txt, with the same --id.
#   1. With sub\s.txt held open by another program (no sharing), v2 /S
#      exits 32 (files in use), the log names the file, and every file of v1 is unchanged
#      byte for byte.
#   2. Released, v2 /S installs where v1 is registered (its manifest names
#      another target), removes old.txt, and keeps one registration, now
#      of version 2.
#   3. The uninstaller removes everything installed and keeps the file the
#      user made, and the registration goes.
#   4. An admin package with /REBOOTOK over a file in use exits 3010 and
#      leaves that file to Windows' next start (wineboot -r), which puts
#      the new one in place.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR of ZKI_WINDOWS_BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "upgrades under Wine"

hold=$win/tests/programs/HoldFile.exe
require_built "$zki" "$launcher" "$installer" "$hold"

wine_scratch e2e-upgrade-wine
wine_boot
dist=$scratch/dist
app=$WINEPREFIX/drive_c/UpApp
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.example.upapp'
mkdir -p "$dist" "$scratch/v1/sub" "$scratch/v2/sub"
printf 'a, version 1\r\n' > "$scratch/v1/a.txt"
printf 'only in version 1\r\n' > "$scratch/v1/old.txt"
head -c 20000 /dev/urandom > "$scratch/v1/sub/s.txt"
printf 'a, version 2\r\n' > "$scratch/v2/a.txt"
printf 'only in version 2\r\n' > "$scratch/v2/new.txt"
head -c 20000 /dev/urandom > "$scratch/v2/sub/s.txt"

# package VERSION DIR TARGET: $dist/vVERSION.exe of DIR.
package() {
    "$zki" package -q --arch "$flavour" -o "$dist/v$1.exe" --launcher "$launcher" --installer "$installer" \
        --name 'Up App' --id com.example.upapp --version "$1.0" --target "$3" -C "$2" .
}
package 1 "$scratch/v1" '%SystemDrive%\UpApp'
package 2 "$scratch/v2" '%SystemDrive%\Elsewhere'

wine_run "$dist" "$scratch/install1" "$dist/v1.exe" /S
[[ $rc -eq 0 ]] && pass "v1 /S exits with 0" || fail "v1 install: exit $rc: $(cat "$scratch/install1.err")"
installed_tree_equals "$scratch/v1" "$app" \
    > "$scratch/diff1" 2>&1 && pass "v1 installed byte for byte" || fail "v1: $(cat "$scratch/diff1")"
printf 'the user made this\r\n' > "$app/mine.txt"
cp -a "$app" "$scratch/before"

# hold_file WINDOWS_PATH NAME: HoldFile holds the file open, without sharing,
# until C:\stop-holding exists; sets holder to its process.
hold_file() {
    rm -f "$WINEPREFIX/drive_c/stop-holding"
    (cd "$dist" && exec timeout 150 wine "$hold" "$1" 'C:\stop-holding' </dev/null \
        >"$scratch/$2.out" 2>"$scratch/$2.err") &
    holder=$!
    for _ in $(seq 1 200); do
        grep -q held "$scratch/$2.out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q held "$scratch/$2.out" && pass "another program holds $1" \
        || fail "HoldFile did not start: $(cat "$scratch/$2.err")"
}

# 1. sub\s.txt in use: v2 changes nothing and says why.
hold_file 'C:\UpApp\sub\s.txt' hold
wine_run "$dist" "$scratch/in-use" "$dist/v2.exe" /S '/LOG=C:\upgrade-in-use.log'
log=$(tr -d '\r' < "$WINEPREFIX/drive_c/upgrade-in-use.log" 2>/dev/null || true)
# Wine hands on the exit code's low byte (32 fits); the log has all of it.
[[ $rc -eq 32 ]] && grep -qx 'exit code 32' <<<"$log" && pass "v2 /S over a file in use exits with 32" \
    || fail "v2 over a file in use: exit $rc"
grep -qF 'C:\UpApp\sub\s.txt' <<<"$log" && grep -q 'in use' <<<"$log" \
    && pass "the log names the file in use" || fail "log: $log"
diff -r "$scratch/before" "$app" > "$scratch/diff-in-use" 2>&1 \
    && pass "every file of v1 is unchanged, byte for byte, and nothing was added" \
    || fail "v1 changed: $(cat "$scratch/diff-in-use")"
touch "$WINEPREFIX/drive_c/stop-holding"
wait "$holder" || true

# 2. Released: the upgrade goes where v1 is.
wine_run "$dist" "$scratch/install2" "$dist/v2.exe" /S '/LOG=C:\upgrade.log'
[[ $rc -eq 0 ]] && pass "v2 /S exits with 0" || fail "v2 install: exit $rc: $(cat "$scratch/install2.err")"
[[ ! -e $WINEPREFIX/drive_c/Elsewhere ]] && pass "v2 went where v1 is registered, not to its own target" \
    || fail "v2 installed into C:\\Elsewhere"
[[ ! -e $app/old.txt ]] && pass "old.txt, which v2 does not hold, is gone" || fail "old.txt is still there"
installed_tree_equals --exclude=mine.txt \
    "$scratch/v2" "$app" > "$scratch/diff2" 2>&1 && pass "v2 installed byte for byte" || fail "v2: $(cat "$scratch/diff2")"
[[ $(cat "$app/mine.txt") == $'the user made this\r' ]] && pass "the user's file stays" || fail "mine.txt changed"
leftovers=$(find "$app" -name '*.zkiold' -o -name '*.zkitmp' -o -name install-journal.txt)
[[ -z $leftovers ]] && pass "no backup, staged file or journal left" || fail "left behind: $leftovers"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s > "$scratch/reg" 2>/dev/null || true
count=$(tr -d '\r' < "$scratch/reg" | grep -c 'DisplayName *REG_SZ *Up App$' || true)
[[ $count -eq 1 ]] && pass "one registration" || fail "$count registrations of Up App"
tr -d '\r' < "$scratch/reg" | grep -q 'DisplayVersion *REG_SZ *2\.0$' && pass "registered as version 2.0, as written" \
    || fail "DisplayVersion: $(grep DisplayVersion "$scratch/reg")"
tr -d '\r' < "$WINEPREFIX/drive_c/upgrade.log" | grep -q 'upgrade of Up App from 1\.0 to 2\.0$' \
    && pass "the log says upgrade from 1.0 to 2.0" || fail "log: $(cat "$WINEPREFIX/drive_c/upgrade.log")"
tr -d '\r' < "$WINEPREFIX/drive_c/upgrade.log" | grep -qxF 'removed C:\UpApp\old.txt (not part of this version)' \
    && pass "the log names the file the upgrade removed" || fail "log: $(cat "$WINEPREFIX/drive_c/upgrade.log")"

# 3. Uninstall after the upgrade.
wine_run "$dist" "$scratch/uninstall" "$app/uninstall.exe" /UNINSTALL /S
[[ $rc -eq 0 ]] && pass "uninstall exits with 0" || fail "uninstall: exit $rc: $(cat "$scratch/uninstall.err")"
for _ in $(seq 1 100); do
    [[ -e $app/uninstall.exe ]] || break
    sleep 0.2
done
left=$(cd "$app" && find . -type f | sort | tr '\n' ' ')
[[ $left == "./mine.txt " ]] && pass "only the user's file stays" || fail "left in C:\\UpApp: $left"
if wine reg query "$key" >/dev/null 2>&1; then fail "the registration is still there"; else pass "the registration is gone"; fi

# 4. /REBOOTOK: the file in use is replaced at the next start.
package 1 "$scratch/v1" '%ProgramFiles%\UpAdmin'
wine_run "$dist" "$scratch/admin1" "$dist/v1.exe" /S
admin=$(winepath -u 'C:\Program Files\UpAdmin' 2>/dev/null)
[[ $rc -eq 0 && -f $admin/sub/s.txt ]] && pass "the admin package installs" || fail "admin v1: exit $rc"
package 2 "$scratch/v2" '%ProgramFiles%\UpAdmin'
hold_file 'C:\Program Files\UpAdmin\sub\s.txt' hold2
wine_run "$dist" "$scratch/reboot" "$dist/v2.exe" /S /REBOOTOK '/LOG=C:\reboot.log'
# Wine hands a Unix parent the low 8 bits of an exit code; the log has it whole.
tr -d '\r' < "$WINEPREFIX/drive_c/reboot.log" | grep -qx 'exit code 3010' && [[ $rc -eq $((3010 % 256)) ]] \
    && pass "v2 /S /REBOOTOK over a file in use exits with 3010" \
    || fail "/REBOOTOK: exit $rc: $(cat "$scratch/reboot.err" "$WINEPREFIX/drive_c/reboot.log")"
cmp -s "$scratch/v1/sub/s.txt" "$admin/sub/s.txt" && cmp -s "$scratch/v2/a.txt" "$admin/a.txt" \
    && pass "the other files are version 2's, the one in use still version 1's" || fail "files after /REBOOTOK"
tr -d '\r' < "$WINEPREFIX/drive_c/reboot.log" | grep -qF 'sub\s.txt is changed at the next start of Windows' \
    && pass "the log names the file left to the next start" || fail "log: $(cat "$WINEPREFIX/drive_c/reboot.log")"
touch "$WINEPREFIX/drive_c/stop-holding"
wait "$holder" || true
wineserver -w
timeout 300 wineboot -r >/dev/null 2>&1 || true
wineserver -w
cmp -s "$scratch/v2/sub/s.txt" "$admin/sub/s.txt" && pass "after the restart, sub\\s.txt is version 2's" \
    || fail "after the restart sub\\s.txt is not version 2's"
staged=$(find "$admin" -name '*.zkitmp')
[[ -z $staged ]] && pass "no staged file is left after the restart" || fail "left: $staged"

finish_checks "all upgrade checks passed under Wine"
