#!/usr/bin/env bash
# End to end under Wine: one package installed for the current user or for
# all users, as /CURRENTUSER and /ALLUSERS choose (Wine runs as an
# administrator, so all users needs no prompt here). A package of
# privileges "choose" with a Start menu shortcut and a PATH entry:
#   1. /S /CURRENTUSER lands in %LOCALAPPDATA%\Programs\Scoped, under HKCU,
#      with the user's PATH entry and its record in the user's store; nothing
#      for all users.
#   2. An upgrade with /S alone keeps the current user's scope.
#   3. /S /ALLUSERS over it is refused (exit 1), naming the install, and
#      changes nothing.
#   4. The uninstaller removes it from the current user's scope.
#   5. /S /ALLUSERS lands in %ProgramFiles%\Scoped, under HKLM, with the
#      system's PATH entry and its record in the machine's store.
#   6. An upgrade with /S alone keeps all users; /CURRENTUSER is refused.
#   7. The uninstaller removes it from all users' scope.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR of ZKI_WINDOWS_BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "installs for the current user or all users under Wine"
require_built "$zki" "$launcher" "$installer"

wine_scratch e2e-scope-wine
wine_boot
dist=$scratch/dist
mkdir -p "$dist" "$scratch/payload/bin"
printf 'tool\r\n' > "$scratch/payload/bin/tool.txt"
printf 'read me\r\n' > "$scratch/payload/readme.txt"
exe=$dist/scoped.exe
"$zki" package -q --arch "$flavour" -o "$exe" --launcher "$launcher" --installer "$installer" \
    --name Scoped --id com.example.scoped --privileges choose --target '%ProgramFiles%\Scoped' \
    --shortcut 'Read me=readme.txt' --add-to-path bin -C "$scratch/payload" .
"$zki" info "$exe" > "$scratch/info"
grep -q '^  privileges *choose$' "$scratch/info" && pass "zki info: privileges choose" \
    || fail "zki info: $(cat "$scratch/info")"

key='Software\Microsoft\Windows\CurrentVersion\Uninstall\com.example.scoped'
system_environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
# reg_value KEY NAME: the data of the value as reg shows it; empty when absent.
reg_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' \
        | awk -v name="$2" 'tolower($1) == tolower(name) { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }'
}
windows_path() {
    wine cmd /c echo "$1" 2>/dev/null | tr -d '\r"'
}
user_app=$(windows_path '%LOCALAPPDATA%\Programs\Scoped')
user_programs=$(winepath -u "$(windows_path '%APPDATA%')")/Microsoft/Windows/'Start Menu'/Programs
all_programs=$(winepath -u "$(windows_path '%ProgramData%')")/Microsoft/Windows/'Start Menu'/Programs

# expect_scope STEP SCOPE: the install is there for SCOPE (user or all)
# alone: its files, its hive, its shortcut, its PATH entry, its store.
expect_scope() {
    local step=$1 scope=$2 location record link other_link hive other
    if [[ $scope == user ]]; then
        hive=HKCU other=HKLM link=$user_programs/Scoped/'Read me.lnk' other_link=$all_programs/Scoped
    else
        hive=HKLM other=HKCU link=$all_programs/Scoped/'Read me.lnk' other_link=$user_programs/Scoped
    fi
    location=$(reg_value "$hive\\$key" InstallLocation)
    if [[ $scope == user ]]; then
        [[ ${location,,} == "${user_app,,}" ]] && pass "$step: registered under HKCU in $location" \
            || fail "$step: HKCU names '$location', wanted '$user_app'"
    else
        [[ $location == *'Program Files'*'\Scoped' ]] && pass "$step: registered under HKLM in $location" \
            || fail "$step: HKLM names '$location'"
    fi
    [[ -z $(reg_value "$other\\$key" InstallLocation) ]] && pass "$step: nothing registered under $other" \
        || fail "$step: $other names an install too"
    [[ -n $location && -f $(winepath -u "$location")/bin/tool.txt ]] && pass "$step: the files are in $location" \
        || fail "$step: no bin/tool.txt in '$location'"
    [[ -f $link ]] && pass "$step: the Start menu shortcut of $scope" || fail "$step: no $link"
    [[ ! -e $other_link ]] && pass "$step: no shortcut in the other scope" || fail "$step: $other_link is there"
    local path_key='HKCU\Environment'
    [[ $scope == all ]] && path_key=$system_environment
    grep -qiF "$location\\bin" <<<"$(reg_value "$path_key" Path)" && pass "$step: the PATH entry in $path_key" \
        || fail "$step: $path_key Path is '$(reg_value "$path_key" Path)'"
    record=$(record_file "$WINEPREFIX" uninstall.ini "$location")
    if [[ $scope == all ]]; then
        [[ $record == *ProgramData* ]] && pass "$step: the record is in the machine's store" \
            || fail "$step: the record is '$record'"
    else
        [[ -n $record && $record != *ProgramData* ]] && pass "$step: the record is in the user's store" \
            || fail "$step: the record is '$record'"
    fi
    grep -q "^Privileges=$([[ $scope == all ]] && echo admin || echo user)" "$record" 2>/dev/null \
        && pass "$step: the record holds the scope" || fail "$step: the record $record: $(cat "$record" 2>&1)"
}

# expect_none STEP: no install in either scope.
expect_none() {
    local hive
    for hive in HKCU HKLM; do
        [[ -z $(reg_value "$hive\\$key" InstallLocation) ]] && pass "$1: nothing registered under $hive" \
            || fail "$1: $hive still names an install"
    done
    [[ ! -e $(winepath -u "$user_app")/bin ]] && pass "$1: no files for the current user" \
        || fail "$1: files left in $user_app"
}

wine_run "$dist" "$scratch/1" "$exe" /S /CURRENTUSER
[[ $rc -eq 0 ]] && pass "1: /S /CURRENTUSER exits with 0" || fail "1: exit $rc: $(cat "$scratch/1.err")"
expect_scope 1 user

wine_run "$dist" "$scratch/2" "$exe" /S
[[ $rc -eq 0 ]] && pass "2: the upgrade exits with 0" || fail "2: exit $rc: $(cat "$scratch/2.err")"
expect_scope 2 user

wine_run "$dist" "$scratch/3" "$exe" /S /ALLUSERS "/LOG=$(winepath -w "$scratch/3.log")"
[[ $rc -eq 1 ]] && pass "3: /ALLUSERS over the current user's install exits with 1" || fail "3: exit $rc"
grep -q 'is installed for the current user (in .*): uninstall it first' "$scratch/3.log" \
    && pass "3: the log names the install" || fail "3: the log says $(cat "$scratch/3.log" 2>&1)"
expect_scope 3 user

wine_run "$dist" "$scratch/4" "$(winepath -u "$user_app")/uninstall.exe" /UNINSTALL /S
[[ $rc -eq 0 ]] && pass "4: the uninstaller exits with 0" || fail "4: exit $rc: $(cat "$scratch/4.err")"
wineserver -w
expect_none 4

wine_run "$dist" "$scratch/5" "$exe" /S /ALLUSERS
[[ $rc -eq 0 ]] && pass "5: /S /ALLUSERS exits with 0" || fail "5: exit $rc: $(cat "$scratch/5.err")"
expect_scope 5 all

wine_run "$dist" "$scratch/6" "$exe" /S
[[ $rc -eq 0 ]] && pass "6: the upgrade exits with 0" || fail "6: exit $rc: $(cat "$scratch/6.err")"
expect_scope 6 all
wine_run "$dist" "$scratch/6b" "$exe" /S /CURRENTUSER
[[ $rc -eq 1 ]] && pass "6: /CURRENTUSER over the all users' install exits with 1" || fail "6: exit $rc"
expect_scope 6 all

all_app=$(reg_value "HKLM\\$key" InstallLocation)
wine_run "$dist" "$scratch/7" "$(winepath -u "$all_app")/uninstall.exe" /UNINSTALL /S
[[ $rc -eq 0 ]] && pass "7: the uninstaller exits with 0" || fail "7: exit $rc: $(cat "$scratch/7.err")"
wineserver -w
expect_none 7
[[ ! -e $(winepath -u "$all_app")/bin ]] && pass "7: no files for all users" || fail "7: files left in $all_app"

finish_checks "all scope checks passed under Wine"
