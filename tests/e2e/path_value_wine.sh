#!/usr/bin/env bash
# End to end under Wine: the user's PATH value and the registered version of
# a user package with --add-to-path bin and --version 1.2.3.
#   1. For a user whose HKCU\Environment holds no PATH, /S makes the value
#      (REG_EXPAND_SZ, the bin folder alone) and registers DisplayVersion
#      1.2.3 exactly as written; the log says the PATH value is new.
#   2. Installing the package again says in its log that the entry is in
#      the PATH already and names the version it repairs.
#   3. The uninstaller takes the entry out and, as the install made it, the
#      PATH value with it: reg query of it fails.
#   4. For a user whose PATH value is there but empty, the uninstall leaves
#      it there, empty.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR of ZKI_WINDOWS_BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "the PATH value and the registered version under Wine"
require_built "$zki" "$launcher" "$installer"

wine_scratch e2e-path-value-wine
wine_boot
dist=$scratch/dist
payload=$scratch/payload
mkdir -p "$dist" "$payload/bin"
printf 'echo path app\r\n' > "$payload/bin/pathapp.cmd"
printf 'Path App: read me\r\n' > "$payload/readme.txt"
user_env='HKCU\Environment'
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.example.pathapp'
app=$WINEPREFIX/drive_c/PathApp
exe=$dist/pathapp.exe
"$zki" package -q --arch "$flavour" -o "$exe" --launcher "$launcher" --installer "$installer" \
    --name 'Path App' --id com.example.pathapp --privileges user --target '%SystemDrive%\PathApp' \
    --version 1.2.3 --add-to-path bin -C "$payload" .

# reg_value KEY NAME: "TYPE DATA" of the value as reg shows it; empty when absent.
reg_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' \
        | awk -v name="$2" 'tolower($1) == tolower(name) { $1 = ""; sub(/^ +/, ""); print; exit }'
}

# windows_log NAME: the log C:\NAME without its carriage returns.
windows_log() {
    tr -d '\r' < "$WINEPREFIX/drive_c/$1" 2>/dev/null || true
}

# uninstall LABEL: runs the installed uninstaller silently and waits until
# the copy that removes it has done so.
uninstall() {
    wine_run "$dist" "$scratch/$1" "$app/uninstall.exe" /UNINSTALL /S "/LOG=C:\\$1.log"
    [[ $rc -eq 0 ]] && pass "$1: the uninstaller exits with 0" || fail "$1: exit $rc: $(cat "$scratch/$1.err")"
    for _ in $(seq 1 100); do
        [[ -e $app/uninstall.exe ]] || break
        sleep 0.2
    done
}

# 1. No PATH value before.
wine reg delete "$user_env" /v PATH /f >/dev/null 2>&1 || true
if wine reg query "$user_env" /v PATH >/dev/null 2>&1; then
    fail "HKCU\\Environment holds a PATH before the install"
else
    pass "HKCU\\Environment holds no PATH before the install"
fi
wine_run "$dist" "$scratch/install" "$exe" /S '/LOG=C:\install.log'
[[ $rc -eq 0 ]] && pass "/S exits with 0" || fail "install: exit $rc: $(cat "$scratch/install.err")"
path=$(reg_value "$user_env" PATH)
[[ $path == 'REG_EXPAND_SZ C:\PathApp\bin' ]] && pass "the install made PATH, holding the bin folder alone" \
    || fail "PATH after the install: '$path'"
grep -qF 'added C:\PathApp\bin to the PATH (a new PATH value' <<<"$(windows_log install.log)" \
    && pass "the log says the PATH value is new" || fail "install log: $(windows_log install.log)"
version=$(reg_value "$key" DisplayVersion)
[[ $version == 'REG_SZ 1.2.3' ]] && pass "DisplayVersion reads 1.2.3, as the publisher wrote it" \
    || fail "DisplayVersion: '$version'"

# 2. Again: the entry is there already.
wine_run "$dist" "$scratch/again" "$exe" /S '/LOG=C:\again.log'
[[ $rc -eq 0 ]] && pass "installing again exits with 0" || fail "again: exit $rc: $(cat "$scratch/again.err")"
log=$(windows_log again.log)
grep -qxF 'C:\PathApp\bin is in the PATH already' <<<"$log" && ! grep -qF 'added C:\PathApp\bin' <<<"$log" \
    && pass "the second log says the entry was in the PATH already" || fail "second log: $log"
grep -qxF 'repair of Path App 1.2.3' <<<"$log" && pass "the second log names the version it repairs" \
    || fail "second log: $log"
[[ $(reg_value "$user_env" PATH) == 'REG_EXPAND_SZ C:\PathApp\bin' ]] && pass "PATH holds the entry once" \
    || fail "PATH after the second install: '$(reg_value "$user_env" PATH)'"

# 3. The uninstall takes the value the install made.
uninstall uninstall
if wine reg query "$user_env" /v PATH >/dev/null 2>&1; then
    fail "PATH is still there after the uninstall: '$(reg_value "$user_env" PATH)'"
else
    pass "no PATH value is left after the uninstall"
fi
grep -qF 'and the PATH value, which the install had made' <<<"$(windows_log uninstall.log)" \
    && pass "the uninstall log says it removed the PATH value" || fail "uninstall log: $(windows_log uninstall.log)"
if wine reg query "$key" >/dev/null 2>&1; then fail "the registration is still there"; else pass "the registration is gone"; fi

# 4. A PATH value that was there, empty, stays.
wine reg add "$user_env" /v PATH /t REG_EXPAND_SZ /d '' /f >/dev/null 2>&1
[[ $(reg_value "$user_env" PATH) == REG_EXPAND_SZ* ]] && pass "the user has an empty PATH value" \
    || fail "no empty PATH value could be made: '$(reg_value "$user_env" PATH)'"
wine_run "$dist" "$scratch/install-empty" "$exe" /S
[[ $rc -eq 0 ]] && pass "/S over an empty PATH exits with 0" || fail "exit $rc: $(cat "$scratch/install-empty.err")"
[[ $(reg_value "$user_env" PATH) == 'REG_EXPAND_SZ C:\PathApp\bin' ]] && pass "PATH holds the entry" \
    || fail "PATH after the install: '$(reg_value "$user_env" PATH)'"
uninstall uninstall-empty
if wine reg query "$user_env" /v PATH >/dev/null 2>&1 && [[ $(reg_value "$user_env" PATH) == REG_EXPAND_SZ ]]; then
    pass "the PATH value the user had stays, empty"
else
    fail "PATH after the uninstall: '$(reg_value "$user_env" PATH)'"
fi

finish_checks "all PATH value and version checks passed under Wine"
