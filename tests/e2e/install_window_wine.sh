#!/usr/bin/env bash
# End to end under Wine with a real window: VXInstall's progress window,
# shown by WindowDemo.exe (the window alone, a pretend install of 5 GiB),
# on a virtual X display. The window appears titled "Café Demo Setup" and,
# once the install has ended, stays open until the user closes it; Enter
# closes it. Escape during the install cancels it (exit 3); a failure's
# long message makes the window grow; at 144 DPI the window is laid out
# half as large again; the manifest brings the common controls 6. Then a
# package made by zki shows the same window from VXInstall itself.
# Screenshots of each state are kept in $ZKI_BINARY_DIR/artifacts.
# Needs Wine, the Windows build tree (ZKI_WINDOWS_BUILD_DIR), xvfb-run,
# xauth, xdotool and ImageMagick. With CI=true anything missing is a
# failure; elsewhere the test is skipped with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "the progress window under Wine"
require_tools "the progress window under Wine" xvfb-run xauth xdotool import convert

demo=$win/tests/programs/WindowDemo.exe
require_built "$demo" "$zki" "$launcher" "$installer"

name="Café Demo"
title="$name Setup"
artifacts=$bin/artifacts
mkdir -p "$artifacts"

wine_scratch e2e-install-window-wine
wine_boot

# The prefix as a desktop would have it. This Wine does not find the fonts
# it ships (Tahoma, the message font it reports; Marlett, for the caption
# buttons), so they go into the prefix's Fonts folder. Without a window
# manager on the display, Wine draws the windows' frames and titles itself.
# Japanese text falls back, as Windows links it, to a CJK font: Wine links
# Tahoma to MS UI Gothic among others, which Droid Sans Fallback stands in
# for where the system has it.
for fonts in /usr/share/wine/fonts /usr/lib/wine/fonts /opt/wine*/share/wine/fonts; do
    [[ -f $fonts/tahoma.ttf ]] && { cp "$fonts"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"; break; }
done
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
if fc-list -q 'Droid Sans Fallback' 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ /d 'Droid Sans Fallback' /f >/dev/null 2>&1
fi
wineserver -w  # the Wine server writes the registry when it ends

# The display: xvfb-run holds it open while this script works on it. It
# writes where it is (DISPLAY and XAUTHORITY) and ends when the flag goes.
display_flag=$scratch/display.open
touch "$display_flag"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
    'echo "$DISPLAY $XAUTHORITY" > "$1.tmp" && mv "$1.tmp" "$1"; while [[ -e $2 ]]; do sleep 0.2; done' \
    _ "$scratch/display" "$display_flag" &
display_pid=$!
stop_display() {
    rm -f "$display_flag"
    wait "$display_pid" 2>/dev/null || true
}
trap 'wineserver -k >/dev/null 2>&1 || true; stop_display; wine_cleanup' EXIT
for _ in $(seq 1 100); do [[ -s $scratch/display ]] && break; sleep 0.2; done
[[ -s $scratch/display ]] || { echo "FAIL: xvfb-run started no display" >&2; exit 1; }
read -r DISPLAY XAUTHORITY < "$scratch/display"
export DISPLAY XAUTHORITY

# start_demo LABEL ARGS...: WindowDemo.exe in the background; its output in
# $scratch/LABEL.out and .err, its process in demo_pid.
start_demo() {
    local label=$1
    shift
    (cd "$scratch" && exec timeout 300 wine "$demo" "$@" </dev/null >"$scratch/$label.out" 2>"$scratch/$label.err") &
    demo_pid=$!
}

# wait_for_window: sets window to the id of the window titled $title once
# it is shown (laid out: it is created hidden), or fails; the first start of
# a prefix is slow.
wait_for_window() {
    window=""
    for _ in $(seq 1 240); do
        window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
        [[ -n $window ]] && return 0
        kill -0 "$demo_pid" 2>/dev/null || break
        sleep 0.5
    done
    return 1
}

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

# press KEY: a key for the window, which gets the keyboard focus first.
press() {
    timeout 5 xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key "$1"
}

# end_program LABEL EXPECTED_EXIT: the program started as LABEL ends with
# EXPECTED_EXIT.
end_program() {
    local rc=0
    wait "$demo_pid" || rc=$?
    [[ $rc -eq $2 ]] && pass "$1: exits with $rc" \
                     || fail "$1: exit code $rc, expected $2: $(cat "$scratch/$1.err")"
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
        eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/FAILED_/')"
        ((FAILED_HEIGHT > W96_HEIGHT)) && pass "failed: the window grew to hold the message (${FAILED_HEIGHT} high)" \
            || fail "failed: the window is $FAILED_HEIGHT high, no higher than while installing"
    else
        fail "failed: the pretend install did not end within a minute"
    fi
    press Return
    window_gone 20 || fail "failed: the window is still open after Enter"
else
    fail "failed: no window titled \"$title\" appeared"
fi
end_program failed 1

# 4. A package made by zki: the installer itself shows the window, with
# the package's name, installs, and waits at its closing message for Enter.
title="Hello Wörld Setup"
target_dir="$WINEPREFIX/drive_c/zki-window/Hello Wörld"
"$zki" package -q --arch "$flavour" -o "$scratch/hello-setup.exe" --launcher "$launcher" --installer "$installer" \
    --name "Hello Wörld" --target '%SystemDrive%\zki-window\Hello Wörld' -C "$src/examples/hello" .
(cd "$scratch" && exec timeout 300 wine "$scratch/hello-setup.exe" </dev/null >"$scratch/package.out" 2>"$scratch/package.err") &
demo_pid=$!
if wait_for_window; then
    pass "package: the installer's window is titled \"$title\""
    for _ in $(seq 1 120); do [[ -f $target_dir/installed-files.txt ]] && break; sleep 0.5; done
    sleep 1
    screenshot package-finished
    kill -0 "$demo_pid" 2>/dev/null && pass "package: installed, the window waits to be closed" \
        || fail "package: the package ended without waiting for the user"
    press Return
    window_gone 20 || fail "package: the window is still open after Enter"
else
    fail "package: no window titled \"$title\" appeared: $(cat "$scratch/package.err")"
fi
end_program package 0
installed_tree_equals \
    "$src/examples/hello" "$target_dir" >"$scratch/package.diff" 2>&1 \
    && pass "package: every file installed" || fail "package: installed files differ: $(cat "$scratch/package.diff")"
title="$name Setup"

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

finish_checks "the progress window works under Wine (screenshots in $artifacts)"
