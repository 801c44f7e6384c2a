#!/usr/bin/env bash
# End to end under Wine with a real window: the scope, components and tasks
# pages, driven by the keyboard. A package of privileges "choose" with a
# welcome page, a required component (core) and an optional one left off
# by default (docs), a desktop shortcut behind a task that is on by default
# and a PATH entry behind one that is off:
#   1. In English: welcome, scope (Alt+M keeps "for me only"), components
#      (Space checks docs, the first box the keyboard reaches: core is
#      greyed), folder, tasks (Space unchecks the desktop shortcut),
#      Install, finish. The docs are installed, no desktop shortcut, no
#      PATH entry. The uninstaller removes it all.
#   2. In German (/LANG=de), every default kept: no docs, the desktop
#      shortcut made. Uninstalled again.
#   3. At 144 DPI, in English, as far as the tasks page; Escape cancels
#      (exit 1602) and nothing is installed.
# Screenshots of the three pages of each run in $ZKI_BINARY_DIR/artifacts/
# FLAVOUR (choice-pages-*.png). Needs Wine, the Windows build tree
# (ZKI_WINDOWS_BUILD_DIR), xvfb-run, xauth, xdotool and ImageMagick. With
# CI=true anything missing is a failure; elsewhere the test is skipped with
# a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"
source "$here/lib/window.sh"
source "$here/lib/choices.sh"

wine_require "the scope, components and tasks pages under Wine"
require_tools "the scope, components and tasks pages under Wine" xvfb-run xauth xdotool import convert
require_built "$zki" "$launcher" "$installer" "$choices_tool"

wine_scratch e2e-choice-pages-wine
wine_boot
window_start

exe=$scratch/choice-demo-setup.exe
make_choices_package "$exe" "Choice Demo" choose '%ProgramFiles%\Choice Demo' 'welcome = true'
pass "zki packaged the scope, components and tasks"

windows_path() {
    wine cmd /c echo "$1" 2>/dev/null | tr -d '\r"'
}
windows_app=$(windows_path '%LOCALAPPDATA%\Programs\Choice Demo')
app=$(winepath -u "$windows_app" 2>/dev/null)
all_app=$(winepath -u "$(windows_path '%ProgramFiles%\Choice Demo')" 2>/dev/null)
desktop_link=$(winepath -u "$(windows_path '%USERPROFILE%')")/Desktop/'Choice Demo Tool.lnk'

# press_wait KEY...: keys for the window, and a second for the page they lead to.
press_wait() {
    press "$@"
    sleep 1
}

# drive LABEL SUFFIX TITLE DOCS DESKTOP END [ARGS...]: runs the package with
# ARGS through welcome, scope, components and folder to the tasks page,
# screenshots choice-pages-{scope,components,tasks}SUFFIX. DOCS and DESKTOP
# (toggle or keep) say whether Space changes the first box of the
# components and tasks pages. END is install (to the finish page, which
# Enter closes) or cancel (Escape on the tasks page). The exit code is in rc.
drive() {
    local label=$1 suffix=$2 title=$3 docs=$4 desktop=$5 end=$6
    shift 6
    rc=0
    (cd "$scratch" && exec timeout 300 wine "$exe" "$@" </dev/null >"$scratch/$label.out" \
        2>"$scratch/$label.err") &
    local pid=$!
    if ! find_window "$title" "$pid"; then
        fail "$label: no window titled \"$title\" appeared: $(cat "$scratch/$label.err")"
        wait "$pid" || rc=$?
        return
    fi
    sleep 1.5
    press_wait Return  # the welcome page
    shot "choice-pages-scope$suffix"
    press_wait alt+m Return  # for me only
    shot "choice-pages-components$suffix"
    [[ $docs == toggle ]] && press_wait space
    press_wait Return  # the components
    press_wait Return  # the folder page
    shot "choice-pages-tasks$suffix"
    [[ $desktop == toggle ]] && press_wait space
    if [[ $end == install ]]; then
        press_wait Return  # Install
        for _ in $(seq 1 60); do
            [[ -e $app/bin/tool.exe ]] && break
            sleep 0.5
        done
        sleep 2
        press_wait Return  # Finish
    else
        press_wait Escape
    fi
    wait "$pid" || rc=$?
}

# expect STEP DOCS DESKTOP PATH: whether the docs, the desktop shortcut
# and the PATH entry are there (yes or no), the program's files always.
expect() {
    local step=$1 docs=$2 desktop=$3 path=$4 now
    [[ -f $app/bin/tool.exe ]] && pass "$step: the required component is installed for the current user" \
        || fail "$step: $app/bin/tool.exe is missing"
    [[ ! -e $all_app ]] && pass "$step: nothing installed for all users" || fail "$step: $all_app exists"
    if [[ -f $app/docs/guide.txt ]]; then now=yes; else now=no; fi
    [[ $now == "$docs" ]] && pass "$step: docs installed: $docs" || fail "$step: docs installed: $now"
    if [[ -f $desktop_link ]]; then now=yes; else now=no; fi
    [[ $now == "$desktop" ]] && pass "$step: desktop shortcut: $desktop" || fail "$step: desktop shortcut: $now"
    if wine reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' | grep -qiF "$windows_app\\bin"; then
        now=yes
    else
        now=no
    fi
    [[ $now == "$path" ]] && pass "$step: PATH entry: $path" || fail "$step: PATH entry: $now"
}

uninstall() {
    wine_run "$scratch" "$scratch/uninstall-$1" "$app/uninstall.exe" /UNINSTALL /S
    wineserver -w
    [[ $rc -eq 0 && ! -e $app ]] && pass "$1: the uninstaller removes it" \
        || fail "$1: uninstall exit $rc, $(ls -A "$app" 2>&1 | tr '\n' ' ')"
}

drive en "" "Choice Demo Setup" toggle toggle install
((rc == 0)) && pass "1: the install ends with exit 0" || fail "1: exit $rc: $(cat "$scratch/en.err")"
expect 1 yes no no
uninstall 1

drive de "-de" "Installation von Choice Demo" keep keep install /LANG=de
((rc == 0)) && pass "2: the install ends with exit 0" || fail "2: exit $rc: $(cat "$scratch/de.err")"
expect 2 no yes no
uninstall 2

wineserver -w
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w
drive en-144 "-144dpi" "Choice Demo Setup" toggle keep cancel
((rc == 1602 % 256)) && pass "3: Escape on the tasks page cancels (exit $rc)" \
    || fail "3: exit $rc, expected $((1602 % 256))"
[[ ! -e $app && ! -e $all_app ]] && pass "3: nothing installed" || fail "3: the cancelled install left files"

finish_checks "the scope, components and tasks pages work under Wine (screenshots in $artifacts)"
