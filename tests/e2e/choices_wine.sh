#!/usr/bin/env bash
# End to end under Wine: the components and tasks a silent install chooses.
# A user package with a required component (bin), an optional one (docs),
# a file no component names (free.txt), a desktop shortcut behind a task,
# a Start menu shortcut behind the docs component and a PATH entry behind
# a task:
#   1. /S /COMPONENTS=docs /TASKS=path installs bin, docs and free.txt, the
#      docs' shortcut and the PATH entry, and no desktop shortcut.
#   2. An upgrade with /COMPONENTS= /TASKS=desktopicon removes the docs'
#      files, folder and shortcut and the PATH entry, and makes the desktop
#      shortcut.
#   3. An upgrade without the switches keeps that choice.
#   4. An unknown component name exits with 2 and changes nothing.
#   5. The uninstaller removes what is installed.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR of ZKI_WINDOWS_BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"
source "$here/lib/choices.sh"

wine_require "components and tasks under Wine"
require_built "$zki" "$launcher" "$installer" "$choices_tool"

wine_scratch e2e-choices-wine
wine_boot
dist=$scratch/dist
mkdir -p "$dist"
exe=$dist/choices.exe
make_choices_package "$exe" Choices user '%LOCALAPPDATA%\Programs\Choices'

# reg_value KEY NAME: "TYPE DATA" of the value as reg shows it; empty when absent.
reg_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' \
        | awk -v name="$2" 'tolower($1) == tolower(name) { $1 = ""; sub(/^ +/, ""); print; exit }'
}
windows_path() {
    wine cmd /c echo "$1" 2>/dev/null | tr -d '\r"'
}
windows_app=$(windows_path '%LOCALAPPDATA%\Programs\Choices')
app=$(winepath -u "$windows_app" 2>/dev/null)
user_programs=$(winepath -u "$(windows_path '%APPDATA%')")/Microsoft/Windows/'Start Menu'/Programs
guide_link=$user_programs/Choices/Guide.lnk
desktop_link=$(winepath -u "$(windows_path '%USERPROFILE%')")/Desktop/'Choices Tool.lnk'

# installed_files: the files under the install, sorted, the uninstaller left out.
installed_files() {
    [[ -d $app ]] || return 0
    (cd "$app" && find . -type f ! -name uninstall.exe | sed 's|^\./||' | sort | tr '\n' ' ')
}

# expect STEP FILES GUIDE DESKTOP PATH: the files installed, and whether the
# two links and the PATH entry are there (yes or no).
expect() {
    local step=$1 files=$2 guide=$3 desktop=$4 path=$5 now
    now=$(installed_files)
    [[ $now == "$files" ]] && pass "$step: installed $files" || fail "$step: installed '$now', wanted '$files'"
    for pair in "Guide:$guide:$guide_link" "desktop:$desktop:$desktop_link"; do
        IFS=: read -r what wanted link <<<"$pair"
        if [[ -f $link ]]; then now=yes; else now=no; fi
        [[ $now == "$wanted" ]] && pass "$step: $what shortcut $wanted" || fail "$step: $what shortcut is $now"
    done
    if grep -qiF "$windows_app\\bin" <<<"$(reg_value 'HKCU\Environment' Path)"; then now=yes; else now=no; fi
    [[ $now == "$path" ]] && pass "$step: PATH entry $path" || fail "$step: PATH entry is $now"
}

wine_run "$dist" "$scratch/first" "$exe" /S /COMPONENTS=docs /TASKS=path
[[ $rc -eq 0 ]] && pass "1: /S /COMPONENTS=docs /TASKS=path exits with 0" \
    || fail "1: exit $rc: $(cat "$scratch/first.err")"
expect 1 "bin/tool.exe docs/guide.txt free.txt " yes no yes
record=$(record_file "$WINEPREFIX" uninstall.ini "$windows_app")
[[ -n $record ]] && grep -q '^ChosenComponents=core,docs' "$record" \
    && pass "1: the record keeps the choice" || fail "1: the record ($record) does not keep the choice"

wine_run "$dist" "$scratch/second" "$exe" /S /COMPONENTS= /TASKS=desktopicon
[[ $rc -eq 0 ]] && pass "2: the upgrade dropping docs exits with 0" \
    || fail "2: exit $rc: $(cat "$scratch/second.err")"
expect 2 "bin/tool.exe free.txt " no yes no
[[ ! -e $app/docs ]] && pass "2: the docs folder is gone" || fail "2: $app/docs is still there"

wine_run "$dist" "$scratch/third" "$exe" /S
[[ $rc -eq 0 ]] && pass "3: the upgrade without switches exits with 0" || fail "3: exit $rc"
expect 3 "bin/tool.exe free.txt " no yes no

wine_run "$dist" "$scratch/fourth" "$exe" /S /COMPONENTS=core,plugins "/LOG=$(winepath -w "$scratch/fourth.log")"
[[ $rc -eq 2 ]] && pass "4: an unknown component exits with 2" || fail "4: exit $rc"
grep -q 'no component named "plugins"' "$scratch/fourth.log" \
    && pass "4: the log names it" || fail "4: the log says $(cat "$scratch/fourth.log" 2>&1)"
expect 4 "bin/tool.exe free.txt " no yes no

wine_run "$dist" "$scratch/uninstall" "$app/uninstall.exe" /UNINSTALL /S
[[ $rc -eq 0 ]] && pass "5: the uninstaller exits with 0" || fail "5: exit $rc: $(cat "$scratch/uninstall.err")"
wineserver -w
expect 5 "" no no no

finish_checks "all component and task checks passed under Wine"
