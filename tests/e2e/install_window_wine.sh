#!/usr/bin/env bash
# End to end under Wine with a real window: VXInstall's window, shown by
# WindowDemo.exe (the window alone, a pretend install of 5 GiB), on a
# virtual X display. The window appears titled "Café Demo Setup" and, once
# the install has ended, stays open until the user closes it; Enter closes
# it. Escape during the install cancels it (exit 3); a failure's message
# shows in a window of the same size; at 144 DPI the window is laid out
# half as large again; the manifest brings the common controls 6. Then a
# package made by zki shows the same window from VXInstall itself.
# Then the pages before the install, by keyboard only: the licence (Next
# stays off until its box is checked; Escape cancels), the folder (a
# relative path or too little free space keeps Install off and shows the
# problem in red; Browse opens the system's folder picker; an update's
# folder cannot be changed), the progress and the last page's run box
# (Enter leaves it checked: "run"; Space on it first unchecks it), at 96
# and 144 DPI and in German. The question about files that running
# programs hold, with its three answers (Alt+C closes them, Escape cancels).
# Screenshots of each state are kept in $ZKI_BINARY_DIR/artifacts/FLAVOUR.
# Needs Wine, the Windows build tree (ZKI_WINDOWS_BUILD_DIR), xvfb-run,
# xauth, xdotool and ImageMagick. With CI=true anything missing is a
# failure; elsewhere the test is skipped with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"
source "$here/lib/window.sh"

wine_require "the progress window under Wine"
require_tools "the progress window under Wine" xvfb-run xauth xdotool import convert

demo=$win/tests/programs/WindowDemo.exe
hold=$win/tests/programs/HoldFile.exe
require_built "$demo" "$hold" "$zki" "$launcher" "$installer"

name="Café Demo"
title="$name Setup"

wine_scratch e2e-install-window-wine
wine_boot
window_start

# start_demo LABEL ARGS...: WindowDemo.exe in the background; its output in
# $scratch/LABEL.out and .err, its process in demo_pid.
start_demo() {
    local label=$1
    shift
    (cd "$scratch" && exec timeout 300 wine "$demo" "$@" </dev/null >"$scratch/$label.out" 2>"$scratch/$label.err") &
    demo_pid=$!
}

# wait_for_window: find_window for the window titled $title of the program
# started last.
wait_for_window() { find_window "$title" "$demo_pid"; }

# wait_for_line LABEL TEXT SECONDS: TEXT appears as a line of LABEL.out
# (whose lines end in CR LF). grep reads to the end: with pipefail, an early
# exit would fail the pipe.
wait_for_line() {
    local i
    for ((i = 0; i < $3 * 5; i++)); do
        tr -d '\r' < "$scratch/$1.out" 2>/dev/null | grep -x -F "$2" >/dev/null && return 0
        sleep 0.2
    done
    return 1
}

# window_gone SECONDS: no window titled $title is left.
window_gone() {
    local i
    for ((i = 0; i < $1 * 5; i++)); do
        [[ -z $(xdotool search --name "^$title\$" 2>/dev/null || true) ]] && return 0
        sleep 0.2
    done
    return 1
}

# screenshot NAME: the whole display as $artifacts/NAME-screen.png, and the
# window (frame and title included) cut from it as $artifacts/NAME.png.
screenshot() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root "$artifacts/$1-screen.png"
    convert "$artifacts/$1-screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$artifacts/$1.png"
    # A window that drew its labels, bar and button holds many colours.
    local colours
    colours=$(convert "$artifacts/$1.png" -format %k info:)
    ((colours > 16)) && pass "$1: screenshot of the window, $colours colours ($artifacts/$1.png)" \
                     || fail "$1: the window looks empty ($colours colours)"
}

# end_program LABEL EXPECTED_EXIT: the program started as LABEL ends with
# EXPECTED_EXIT.
end_program() {
    local rc=0
    wait "$demo_pid" || rc=$?
    [[ $rc -eq $2 ]] && pass "$1: exits with $rc" \
                     || fail "$1: exit code $rc, expected $2: $(cat "$scratch/$1.err")"
}

# same_image A B: the screenshots A and B (names in $artifacts) differ in
# no more than a few pixels.
same_image() {
    local differ
    differ=$(compare -metric AE "$artifacts/$1.png" "$artifacts/$2.png" null: 2>&1 || true)
    [[ $differ =~ ^[0-9]+$ ]] && ((differ <= 4))
}

# red_pixels NAME: how many pixels of the screenshot NAME are drawn in the
# red of the folder page's problem line.
red_pixels() {
    convert "$artifacts/$1.png" -fuzz 10% -fill black +opaque 'rgb(192,0,0)' -fill white -opaque 'rgb(192,0,0)' \
        -format '%[fx:round(mean*w*h)]' info:
}

# type_text TEXT: TEXT typed into the control with the keyboard, in place
# of what it holds.
type_text() {
    press ctrl+a
    xdotool type --delay 40 "$1"
    sleep 0.8  # the free space is asked a few times a second
}

# no_line LABEL TEXT SECONDS: TEXT does not appear in LABEL.out meanwhile.
no_line() { ! wait_for_line "$@"; }

# wait_for_picker TITLE: sets picker to the folder picker's window, titled
# TITLE, once it shows, or fails.
wait_for_picker() {
    picker=""
    for _ in $(seq 1 40); do
        picker=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [[ -n $picker ]] && return 0
        sleep 0.5
    done
    return 1
}

# picker_gone TITLE: the folder picker is closed within ten seconds.
picker_gone() {
    for _ in $(seq 1 50); do
        [[ -z $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true) ]] && return 0
        sleep 0.2
    done
    return 1
}

# The pages' licence: a text longer than its box, in Windows' view.
license_file=$scratch/license.txt
{
    printf 'Café Demo license terms (Ünï test text)\n\n'
    printf '1. You may use this program on any number of computers, and give copies of it to anybody.\n'
    for clause in $(seq 2 40); do printf '%s. Clause number %s of the licence.\n' "$clause" "$clause"; done
} >"$license_file"
license_windows=$(winepath -w "$license_file" 2>/dev/null)
plenty=100000000000  # bytes free: far more than the 5 GiB the demo needs

# walk_pages LABEL SUFFIX: the licence, folder, progress and last pages of
# an install, by keyboard; screenshots named page-*SUFFIX.
walk_pages() {
    local label=$1 suffix=$2
    start_demo "$label" --name "$name" --seconds 3 --license "$license_windows" --free "$plenty" \
        --run "&Run $name" --note "Shortcuts are in the Start menu under $name."
    if ! wait_for_window; then
        fail "$label: no window titled \"$title\" appeared: $(cat "$scratch/$label.err")"
        return
    fi
    sleep 1
    screenshot "page-license$suffix"
    # Next is off while the terms are not accepted: Enter changes nothing.
    press Return
    sleep 1
    screenshot "$label-license-enter"
    same_image "page-license$suffix" "$label-license-enter" \
        && pass "$label: Enter on the licence page does nothing until the box is checked" \
        || fail "$label: Enter changed the licence page with the box unchecked"
    press alt+a
    sleep 0.5
    screenshot "page-license-accepted$suffix"
    same_image "$label-license-enter" "page-license-accepted$suffix" \
        && fail "$label: Alt+A did not check the box" || pass "$label: Alt+A checks the licence box"
    press Return
    sleep 1
    screenshot "page-folder$suffix"
    (($(red_pixels "page-folder$suffix") == 0)) && pass "$label: the folder page shows no problem for the proposed folder" \
        || fail "$label: the folder page shows a problem for the proposed folder"
    type_text 'relative\folder'
    screenshot "page-folder-relative$suffix"
    (($(red_pixels "page-folder-relative$suffix") > 20)) && pass "$label: a relative folder shows the problem line" \
        || fail "$label: no problem line for a relative folder"
    press Return
    no_line "$label" "common controls" 2 && pass "$label: Install stays off for a relative folder" \
        || fail "$label: Enter installed into a relative folder"
    type_text 'C:\Tools\Cafe Demo'
    screenshot "$label-folder-absolute"
    (($(red_pixels "$label-folder-absolute") == 0)) && pass "$label: an absolute folder clears the problem line" \
        || fail "$label: the problem line stays for an absolute folder"
    press Return
    wait_for_line "$label" 'folder C:\Tools\Cafe Demo' 10 && pass "$label: Install goes on with the folder typed" \
        || fail "$label: the demo did not get the folder typed: $(tr -d '\r' < "$scratch/$label.out" | tr '\n' ';')"
    sleep 1
    screenshot "page-progress$suffix"
    if wait_for_line "$label" finished 60; then
        sleep 1
        screenshot "page-finish$suffix"
    else
        fail "$label: the pretend install did not end within a minute"
    fi
    press Return
    window_gone 20 && pass "$label: Enter on the last page closes the window" || fail "$label: the window is still open"
    end_program "$label" 0
    wait_for_line "$label" run 1 && pass "$label: the run box, left checked, says run" \
        || fail "$label: the run box was left checked but the demo does not say run"
}

# 1. An install to its end: the window, its progress, the closing message
# until the user presses Enter.
start_demo install --name "$name" --seconds 8
if ! wait_for_window; then
    fail "install: no window titled \"$title\" appeared: $(cat "$scratch/install.err")"
    finish_checks ""
fi
[[ $(xdotool getwindowname "$window") == "$title" ]] && pass "install: the window is titled \"$title\"" \
    || fail "install: the window is titled \"$(xdotool getwindowname "$window")\""
eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/W96_/')"
sleep 1.5
screenshot install-progress
if wait_for_line install finished 60; then
    sleep 1
    screenshot install-finished
    kill -0 "$demo_pid" 2>/dev/null && [[ -n $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true) ]] \
        && pass "install: at the end the window stays until the user closes it" \
        || fail "install: the window went away by itself"
else
    fail "install: the pretend install did not end within a minute"
fi
press Return
window_gone 20 && pass "install: Enter closes the window" || fail "install: the window is still open after Enter"
end_program install 0
echo "install: the demo says: $(tr -d '\r' < "$scratch/install.out" | tr '\n' ';')"
grep -q '^common controls .*common-controls_6595b64144ccf1df_6\.' "$scratch/install.out" \
    && pass "install: the manifest brings the common controls 6 ($(grep '^common controls' "$scratch/install.out"))" \
    || fail "install: not the common controls 6: $(grep '^common controls' "$scratch/install.out" || true)"

# 2. Escape during the install cancels it; the message says so, and Escape
# closes the window.
start_demo cancel --name "$name" --seconds 30
if wait_for_window; then
    sleep 1
    press Escape
    if wait_for_line cancel cancelled 20; then
        pass "cancel: Escape during the install asks it to cancel"
        sleep 1
        screenshot install-cancelled
    else
        fail "cancel: the install did not see the cancel request"
    fi
    press Escape
    window_gone 20 && pass "cancel: Escape closes the ended window" || fail "cancel: the window is still open after Escape"
else
    fail "cancel: no window titled \"$title\" appeared"
fi
end_program cancel 3

# 3. A failed install: its message on as many lines as it takes; Enter
# closes the window.
start_demo failed --name "$name" --seconds 1 --fail
if wait_for_window; then
    if wait_for_line failed failed 60; then
        sleep 1
        screenshot install-failed
        # The pages have room for a message of a few lines: the window
        # keeps the size it had while installing.
        eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/FAILED_/')"
        ((FAILED_HEIGHT == W96_HEIGHT && FAILED_WIDTH == W96_WIDTH)) \
            && pass "failed: the message shows in a window of the same size (${FAILED_WIDTH}x${FAILED_HEIGHT})" \
            || fail "failed: the window is ${FAILED_WIDTH}x${FAILED_HEIGHT}, ${W96_WIDTH}x${W96_HEIGHT} while installing"
    else
        fail "failed: the pretend install did not end within a minute"
    fi
    press Return
    window_gone 20 || fail "failed: the window is still open after Enter"
else
    fail "failed: no window titled \"$title\" appeared"
fi
end_program failed 1

# 4. A package made by zki, as a publisher ships one: a licence, two
# Start menu shortcuts, a desktop shortcut, a PATH entry and a program to
# run. The installer itself shows the window, by keyboard: the licence
# page (Alt+A accepts, Enter goes on), the folder page (Enter installs),
# the progress, and the last page with its Run box checked: Enter closes
# the window and starts the package's program (WindowDemo.exe as
# bin\hello.exe) with the user's rights: its window appears. Then the same package again with /LANG=de: an update, whose
# folder page speaks German; Escape cancels it (exit 1602).
title="Hello Wörld Setup"
target_dir="$WINEPREFIX/drive_c/zki-window/Hello Wörld"
printf 'Hello Wörld licence\n\nUse it as you like; it comes with no warranty.\n' > "$scratch/license.txt"
payload=$scratch/hello-payload
cp -r "$src/examples/hello" "$payload"
mkdir -p "$payload/bin"
cp "$demo" "$payload/bin/hello.exe"
"$zki" package -q --arch "$flavour" -o "$scratch/hello-setup.exe" --launcher "$launcher" --installer "$installer" \
    --name "Hello Wörld" --id com.example.hello-world --privileges user \
    --target '%SystemDrive%\zki-window\Hello Wörld' --license "$scratch/license.txt" \
    --shortcut 'Read me=README.txt' --shortcut 'Settings=config/settings.ini' \
    --desktop-shortcut 'Hello Wörld=bin\hello.exe' --add-to-path bin --run 'bin\hello.exe' -C "$payload" .
(cd "$scratch" && exec timeout 300 wine "$scratch/hello-setup.exe" </dev/null >"$scratch/package.out" 2>"$scratch/package.err") &
demo_pid=$!
if wait_for_window; then
    pass "package: the installer's window is titled \"$title\""
    sleep 1
    screenshot package-license
    press Return
    sleep 1
    [[ ! -e $target_dir ]] && pass "package: Enter does nothing before the licence is accepted" \
        || fail "package: installed before the licence was accepted"
    press alt+a
    press Return
    sleep 1
    screenshot package-folder
    press Return
    for _ in $(seq 1 120); do [[ -f $target_dir/uninstall.exe ]] && break; sleep 0.5; done
    sleep 1
    screenshot package-finished
    kill -0 "$demo_pid" 2>/dev/null && pass "package: installed, the window waits on its last page" \
        || fail "package: the package ended without waiting for the user"
    press Return
    window_gone 20 || fail "package: the window is still open after Enter"
else
    fail "package: no window titled \"$title\" appeared: $(cat "$scratch/package.err")"
fi
end_program package 0
installed_tree_equals \
    "$payload" "$target_dir" >"$scratch/package.diff" 2>&1 \
    && pass "package: every file installed" || fail "package: installed files differ: $(cat "$scratch/package.diff")"
title="$name Setup"  # the program's window
window=""
for _ in $(seq 1 120); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    sleep 0.5
done
if [[ -n $window ]]; then
    pass "package: the Run box started the program (its window \"$title\" appeared)"
    # It has no business here beyond that: it ends.
    wine taskkill /f /im hello.exe >/dev/null 2>&1 || true
    window_gone 20 || fail "package: the program's window is still open after taskkill"
else
    fail "package: the Run box started nothing"
fi
programs=$(winepath -u 'C:\users' 2>/dev/null)
links=$(find -L "$programs" -name '*.lnk' 2>/dev/null | sed "s|^$programs/||" | sort | tr '\n' ';')
for link in 'Start Menu/Programs/Hello Wörld/Read me.lnk' 'Start Menu/Programs/Hello Wörld/Settings.lnk' \
            'Desktop/Hello Wörld.lnk'; do
    [[ $links == *"$link"* ]] && pass "package: shortcut $link" || fail "package: no shortcut $link among $links"
done

title="Installation von Hello Wörld"
(cd "$scratch" && exec timeout 300 wine "$scratch/hello-setup.exe" /LANG=de </dev/null \
    >"$scratch/package-de.out" 2>"$scratch/package-de.err") &
demo_pid=$!
if wait_for_window; then
    pass "package /LANG=de: the window is titled \"$title\""
    sleep 1
    screenshot package-license-de
    press alt+a
    press Return
    sleep 1
    screenshot package-folder-de
    press Escape
    window_gone 20 || fail "package /LANG=de: the window is still open after Escape"
else
    fail "package /LANG=de: no window titled \"$title\" appeared: $(cat "$scratch/package-de.err")"
fi
end_program package-de $((1602 % 256))  # Wine hands on the exit code's low byte

# screenshot_screen NAME: the whole display as $artifacts/NAME.png (a
# message box in front of its window).
screenshot_screen() {
    import -window root "$artifacts/$1.png"
    [[ -s $artifacts/$1.png ]] && pass "$1: screenshot of the display ($artifacts/$1.png)" \
        || fail "$1: no screenshot"
}

# 5. The update again while another program holds README.txt: after the
# pages, the files-in-use question (Retry / Cancel) comes up; Escape
# cancels, the last page says so and nothing changed (exit 1602). Then the
# uninstaller asks first (Yes / No), removes everything on Enter and shows
# its last page.
title="Hello Wörld Setup"
rm -f "$WINEPREFIX/drive_c/stop-holding"
# The command line reaches Wine in this locale's characters, which need not
# hold 'ö': HoldFile names the file through an ASCII link to the folder.
ln -sfn "$target_dir" "$WINEPREFIX/drive_c/hello-link"
(cd "$scratch" && exec timeout 150 wine "$hold" 'C:\hello-link\README.txt' 'C:\stop-holding' </dev/null \
    >"$scratch/hold.out" 2>"$scratch/hold.err") &
holder=$!
for _ in $(seq 1 200); do grep -q held "$scratch/hold.out" 2>/dev/null && break; sleep 0.1; done
grep -q held "$scratch/hold.out" && pass "files in use: another program holds README.txt" \
    || fail "files in use: HoldFile did not start: $(cat "$scratch/hold.err")"
cp "$target_dir/README.txt" "$scratch/readme-before"
(cd "$scratch" && exec timeout 300 wine "$scratch/hello-setup.exe" </dev/null \
    >"$scratch/in-use.out" 2>"$scratch/in-use.err") &
demo_pid=$!
if wait_for_window; then
    sleep 1
    press alt+a
    press Return
    sleep 1
    press Return
    sleep 4
    screenshot_screen package-files-in-use
    # The question is a message box of the window's; Escape answers Cancel.
    box=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -1 || true)
    [[ -n $box ]] && { timeout 5 xdotool windowfocus --sync "$box" >/dev/null 2>&1 || true; xdotool key Escape; }
    sleep 2
    screenshot package-cancelled
    press Return
    window_gone 20 || fail "files in use: the window is still open"
else
    fail "files in use: no window titled \"$title\" appeared: $(cat "$scratch/in-use.err")"
fi
end_program in-use $((1602 % 256))
cmp -s "$scratch/readme-before" "$target_dir/README.txt" && pass "files in use: nothing changed" \
    || fail "files in use: README.txt changed"
touch "$WINEPREFIX/drive_c/stop-holding"
wait "$holder" 2>/dev/null || true

title="Hello Wörld Uninstall"
(cd "$scratch" && exec timeout 300 wine "$target_dir/uninstall.exe" /UNINSTALL </dev/null \
    >"$scratch/uninstall.out" 2>"$scratch/uninstall.err") &
demo_pid=$!
sleep 3
for _ in $(seq 1 60); do
    [[ -n $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true) ]] && break
    sleep 0.5
done
screenshot_screen uninstall-question
box=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -1 || true)
[[ -n $box ]] && { timeout 5 xdotool windowfocus --sync "$box" >/dev/null 2>&1 || true; xdotool key Return; }
if wait_for_window; then
    for _ in $(seq 1 60); do [[ ! -e $target_dir/README.txt ]] && break; sleep 0.5; done
    sleep 1
    screenshot uninstall-finished
    press Return
    window_gone 20 || fail "uninstall: the window is still open after Enter"
else
    fail "uninstall: no window titled \"$title\" appeared: $(cat "$scratch/uninstall.err")"
fi
end_program uninstall 0
[[ ! -e $target_dir/README.txt && ! -e $target_dir/bin ]] && pass "uninstall: the files are gone" \
    || fail "uninstall: files are left in $target_dir"
links=$(find -L "$programs" -name '*.lnk' 2>/dev/null | sed "s|^$programs/||" | sort | tr '\n' ';')
[[ $links != *"Hello Wörld"* ]] && pass "uninstall: the shortcuts are gone" || fail "uninstall: shortcuts left: $links"

title="$name Setup"

# 6. The pages at 96 DPI, by keyboard.
walk_pages pages ""

# 7. The run box unchecked with Space; Browse: Alt+R opens the folder
# picker at the folder's nearest existing parent, Escape closes it; a
# folder picked there (C:\windows) takes the package's folder name.
picker_title="Choose the folder to install $name in:"
start_demo unchecked --name "$name" --target 'C:\Program Files\Cafe Demo' --seconds 1 --free "$plenty" --run "&Run $name"
if wait_for_window; then
    sleep 1
    press alt+r
    if wait_for_picker "$picker_title"; then
        pass "browse: Alt+R opens the folder picker"
        sleep 1.5
        saved_window=$window
        window=$picker
        screenshot page-folder-picker
        press Escape
        window=$saved_window
        picker_gone "$picker_title" && pass "browse: Escape closes the picker" || fail "browse: the picker is still open"
        kill -0 "$demo_pid" 2>/dev/null && pass "browse: the pages stay after the picker" || fail "browse: the demo ended"
        press alt+r
        if wait_for_picker "$picker_title"; then
            sleep 1
            timeout 5 xdotool windowfocus --sync "$picker" >/dev/null 2>&1 || true
            xdotool type --delay 40 'C:\windows'
            xdotool key Return
            picker_gone "$picker_title" || fail "browse: the picker did not take C:\windows"
        fi
    else
        fail "browse: no folder picker titled \"$picker_title\" appeared"
    fi
    sleep 1
    press Return
    wait_for_line unchecked 'folder C:\windows\Cafe Demo' 10 \
        && pass "browse: picking C:\windows gives C:\windows\Cafe Demo" \
        || fail "browse: the folder chosen: $(tr -d '\r' < "$scratch/unchecked.out" | grep '^folder' || true)"
    if wait_for_line unchecked finished 60; then
        sleep 1
        press Tab    # from Finish to the run box
        press space
        sleep 0.5
        screenshot page-finish-unchecked
        press Return
        window_gone 20 || fail "unchecked: the window is still open after Enter"
    else
        fail "unchecked: the pretend install did not end within a minute"
    fi
else
    fail "unchecked: no window titled \"$title\" appeared"
fi
end_program unchecked 0
no_line unchecked run 1 && pass "unchecked: Space unchecks the run box: no run" || fail "unchecked: the demo says run"

# 8. Escape on the licence page cancels the pages.
start_demo escape --name "$name" --license "$license_windows" --free "$plenty"
if wait_for_window; then
    sleep 1
    press Escape
    wait_for_line escape cancelled 20 && pass "escape: Escape on the licence page cancels" \
        || fail "escape: the demo did not say cancelled"
    window_gone 20 && pass "escape: the window closes" || fail "escape: the window is still open"
else
    fail "escape: no window titled \"$title\" appeared"
fi
end_program escape 3

# 9. A drive with less free space than the files need: Install stays off
# and the problem shows.
start_demo nospace --name "$name" --free 1000
if wait_for_window; then
    sleep 1
    screenshot page-folder-nospace
    (($(red_pixels page-folder-nospace) > 20)) && pass "nospace: the folder page shows the problem" \
        || fail "nospace: no problem line with 1000 bytes free"
    press Return
    no_line nospace "common controls" 2 && pass "nospace: Install stays off" || fail "nospace: Enter installed"
    press Escape
    window_gone 20 || fail "nospace: the window is still open after Escape"
else
    fail "nospace: no window titled \"$title\" appeared"
fi
end_program nospace 3

# 10. An update: the folder stays where the earlier version is.
start_demo upgrade --name "$name" --target 'C:\Program Files\Cafe Demo' --seconds 1 --free "$plenty" --upgrade
if wait_for_window; then
    sleep 1
    screenshot page-folder-upgrade
    xdotool type --delay 40 'X'
    press Return
    wait_for_line upgrade 'folder C:\Program Files\Cafe Demo' 10 && pass "upgrade: the folder cannot be changed" \
        || fail "upgrade: the folder chosen: $(tr -d '\r' < "$scratch/upgrade.out" | grep '^folder' || true)"
    wait_for_line upgrade finished 60 || fail "upgrade: the pretend install did not end within a minute"
    press Return
    window_gone 20 || fail "upgrade: the window is still open after Enter"
else
    fail "upgrade: no window titled \"$title\" appeared"
fi
end_program upgrade 0

# 11. The German pages, once the German texts exist: every page, by
# keyboard (Space checks the licence box, which has the focus).
german=$src/programs/installer/strings/InstallerStringsDe.cpp
german_title=$(sed -n 's/^ *\.WindowTitle = "\(.*\)",$/\1/p' "$german" 2>/dev/null || true)
if [[ -n $german_title ]]; then
    title=${german_title//%1/$name}
    start_demo german --name "$name" --seconds 2 --license "$license_windows" --free "$plenty" --lang de \
        --run "$name &starten"
    if wait_for_window; then
        pass "german: the window is titled \"$title\""
        sleep 1
        screenshot page-license-de
        press space
        press Return
        sleep 1
        screenshot page-folder-de
        type_text 'relative'
        screenshot page-folder-relative-de
        type_text 'C:\Tools\Cafe Demo'
        press Return
        sleep 1
        screenshot page-progress-de
        wait_for_line german finished 60 || fail "german: the pretend install did not end within a minute"
        sleep 1
        screenshot page-finish-de
        press Return
        window_gone 20 || fail "german: the window is still open after Enter"
    else
        fail "german: no window titled \"$title\" appeared"
    fi
    end_program german 0
    title="$name Setup"
else
    echo "######## the German texts are not there yet ($german): no German pages ########" >&2
fi

# 13. The question about files that running programs hold, with its three
# answers in a task dialog in front of the window: Alt+C closes them and
# goes on, Escape cancels.
for answer in close cancel; do
    start_demo "in-use-$answer" --name "$name" --seconds 2 --in-use
    if wait_for_window; then
        sleep 3
        [[ $answer == close ]] && screenshot_screen files-in-use-three-answers
        box=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -1 || true)
        [[ -n $box ]] && { timeout 5 xdotool windowfocus --sync "$box" >/dev/null 2>&1 || true; }
        xdotool key "$([[ $answer == close ]] && echo alt+c || echo Escape)"
        wait_for_line "in-use-$answer" "answer $answer" 10 && pass "in-use: the question is answered $answer" \
            || fail "in-use: no answer $answer: $(tr -d '\r' < "$scratch/in-use-$answer.out" | tr '\n' ';')"
        [[ $answer == close ]] && { wait_for_line "in-use-$answer" finished 60 || fail "in-use: the install did not end"; }
        sleep 1
        press Return
        window_gone 20 || fail "in-use: the window is still open after Enter"
    else
        fail "in-use: no window titled \"$title\" appeared: $(cat "$scratch/in-use-$answer.err")"
    fi
    end_program "in-use-$answer" "$([[ $answer == close ]] && echo 0 || echo 3)"
done

# 5. At 144 DPI the layout is half as large again. Wine reads the DPI when
# its server starts.
wineserver -w
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w
start_demo dpi144 --name "$name" --seconds 2
if wait_for_window; then
    eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/W144_/')"
    ratio=$((100 * W144_WIDTH / W96_WIDTH))
    ((ratio >= 140 && ratio <= 160)) \
        && pass "dpi144: the window is ${W144_WIDTH}x${W144_HEIGHT} at 144 DPI, ${W96_WIDTH}x${W96_HEIGHT} at 96" \
        || fail "dpi144: the window is $W144_WIDTH wide at 144 DPI, $W96_WIDTH at 96 ($ratio%)"
    if wait_for_line dpi144 finished 60; then
        sleep 1
        screenshot install-finished-144dpi
    else
        fail "dpi144: the pretend install did not end within a minute"
    fi
    press Return
    window_gone 20 || fail "dpi144: the window is still open after Enter"
else
    fail "dpi144: no window titled \"$title\" appeared"
fi
end_program dpi144 0

# 12. The pages at 144 DPI.
walk_pages pages144 -144dpi

finish_checks "the installer window and its pages work under Wine (screenshots in $artifacts)"
