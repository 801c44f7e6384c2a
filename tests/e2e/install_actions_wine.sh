#!/usr/bin/env bash
# End to end under Wine: what an install does besides copying files, for a
# user package and for an admin package.
#   1. /S installs with the defaults: the licence is taken as accepted, the
#      shortcuts are .lnk files in the package's Start menu folder and on the
#      desktop, of the current user (user package) or of all users (admin),
#      each pointing at the installed file; the PATH of the user (or of the
#      machine) holds the bin folder once, as REG_EXPAND_SZ; --run starts
#      nothing in a silent install.
#   2. Installing again (an upgrade of the same id) leaves the PATH entry
#      there once.
#   3. The uninstaller removes the shortcuts, the Start menu folder, the
#      PATH entry (the other entries stay byte for byte) and the files.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR of ZKI_WINDOWS_BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "shortcuts and PATH under Wine"
hold=$win/tests/programs/HoldFile.exe
require_built "$zki" "$launcher" "$installer" "$hold"

wine_scratch e2e-install-actions-wine
wine_boot
dist=$scratch/dist
payload=$scratch/payload
mkdir -p "$dist" "$payload/bin"
cp "$hold" "$payload/bin/tool.exe"
printf 'Tool Kit: read me\r\n' > "$payload/readme.txt"
printf 'Use it kindly.\n' > "$scratch/license.txt"

# reg_value KEY NAME: "TYPE DATA" of the value as reg shows it; empty when absent.
reg_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' \
        | awk -v name="$2" 'tolower($1) == tolower(name) { $1 = ""; sub(/^ +/, ""); print; exit }'
}

# windows_path TEXT: TEXT with its %VARIABLES% expanded by Windows.
windows_path() {
    wine cmd /c echo "$1" 2>/dev/null | tr -d '\r"'
}

# A PATH of the user's own that the installer must keep as it is.
user_env='HKCU\Environment'
system_env='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
wine reg add "$user_env" /v Path /t REG_EXPAND_SZ /d '%USERPROFILE%\mine;C:\Tools' /f >/dev/null 2>&1
system_before=$(reg_value "$system_env" Path)

# check_package PRIVILEGES TARGET PROGRAMS_DIR DESKTOP_DIR ENV_KEY PATH_BEFORE
check_package() {
    local privileges=$1 target=$2 programs=$3 desktop=$4 env=$5 before=$6
    local name="Tool Kit $privileges" exe=$dist/toolkit-$privileges.exe
    "$zki" package -q --arch "$flavour" -o "$exe" --launcher "$launcher" --installer "$installer" \
        --name "$name" --id "com.example.toolkit.$privileges" --privileges "$privileges" --target "$target" \
        --license "$scratch/license.txt" --shortcut 'Tool=bin\tool.exe|--help' --shortcut 'Read me=readme.txt' \
        --desktop-shortcut 'Tool=bin/tool.exe' --add-to-path bin --run 'bin\tool.exe' -C "$payload" .
    local app windows_app
    windows_app=$(windows_path "$target")
    app=$(winepath -u "$windows_app" 2>/dev/null)

    wine_run "$dist" "$scratch/install-$privileges" "$exe" /S
    [[ $rc -eq 0 ]] && pass "$privileges: /S exits with 0" \
        || fail "$privileges: install exit $rc: $(cat "$scratch/install-$privileges.err")"
    installed_tree_equals "$payload" "$app" >"$scratch/diff" 2>&1 \
        && pass "$privileges: installed byte for byte" || fail "$privileges: $(cat "$scratch/diff")"

    local link
    for link in "$programs/$name/Tool.lnk" "$programs/$name/Read me.lnk" "$desktop/Tool.lnk"; do
        if [[ -f $link ]]; then
            pass "$privileges: shortcut ${link#"$WINEPREFIX"/}"
        else
            fail "$privileges: no shortcut ${link#"$WINEPREFIX"/}"
            continue
        fi
        # The link names the installed file (in its wide or its ANSI form).
        local wanted='bin\tool.exe'
        [[ $link == *"Read me.lnk" ]] && wanted='readme.txt'
        { strings -a "$link"; strings -a -el "$link"; } >"$scratch/link-strings"
        grep -qiF "$windows_app\\$wanted" "$scratch/link-strings" \
            && pass "$privileges: $(basename "$link") points at $windows_app\\$wanted" \
            || fail "$privileges: $(basename "$link") does not name $windows_app\\$wanted"
    done
    local path
    path=$(reg_value "$env" Path)
    [[ $path == REG_EXPAND_SZ* ]] && pass "$privileges: PATH is REG_EXPAND_SZ" || fail "$privileges: PATH is $path"
    [[ $path == *"$before"* || -z $before ]] && pass "$privileges: the PATH's other entries stay" \
        || fail "$privileges: PATH was '$before', is '$path'"
    [[ $(grep -o -iF "$windows_app\\bin" <<<"$path" | wc -l) -eq 1 ]] \
        && pass "$privileges: PATH holds $windows_app\\bin once" || fail "$privileges: PATH is '$path'"

    # 2. An upgrade keeps the entry once.
    wine_run "$dist" "$scratch/again-$privileges" "$exe" /S
    [[ $rc -eq 0 ]] || fail "$privileges: second install exit $rc"
    path=$(reg_value "$env" Path)
    [[ $(grep -o -iF "$windows_app\\bin" <<<"$path" | wc -l) -eq 1 ]] \
        && pass "$privileges: after an upgrade PATH still holds it once" || fail "$privileges: PATH is '$path'"

    # 3. The uninstaller takes it all away.
    wine_run "$dist" "$scratch/uninstall-$privileges" "$app/uninstall.exe" /UNINSTALL /S
    [[ $rc -eq 0 ]] && pass "$privileges: the uninstaller exits with 0" \
        || fail "$privileges: uninstall exit $rc: $(cat "$scratch/uninstall-$privileges.err")"
    wineserver -w  # the uninstaller's own removal ends
    for link in "$programs/$name/Tool.lnk" "$programs/$name/Read me.lnk" "$desktop/Tool.lnk" "$programs/$name"; do
        [[ ! -e $link ]] && pass "$privileges: ${link#"$WINEPREFIX"/} removed" \
            || fail "$privileges: ${link#"$WINEPREFIX"/} is still there"
    done
    path=$(reg_value "$env" Path)
    [[ $path == "REG_EXPAND_SZ $before" || ( -z $before && $path == "REG_EXPAND_SZ " ) || ( -z $before && -z $path ) ]] \
        && pass "$privileges: PATH is as it was" || fail "$privileges: PATH was '$before', is '$path'"
    [[ ! -e $app/readme.txt && ! -e $app/bin ]] && pass "$privileges: the files are gone" \
        || fail "$privileges: files left in $app"
}

user_home=$(winepath -u "$(windows_path '%USERPROFILE%')")
public_home=$(winepath -u "$(windows_path '%PUBLIC%')")
user_programs=$(winepath -u "$(windows_path '%APPDATA%')")/Microsoft/Windows/'Start Menu'/Programs
common_programs=$(winepath -u "$(windows_path '%ProgramData%')")/Microsoft/Windows/'Start Menu'/Programs

check_package user '%LOCALAPPDATA%\Programs\Tool Kit' "$user_programs" "$user_home/Desktop" "$user_env" \
    '%USERPROFILE%\mine;C:\Tools'
check_package admin '%ProgramFiles%\Tool Kit' "$common_programs" "$public_home/Desktop" "$system_env" \
    "${system_before#REG_EXPAND_SZ }"

finish_checks "all shortcut and PATH checks passed under Wine"
