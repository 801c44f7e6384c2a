# The set-up of the end-to-end scripts that drive a real window under Wine,
# sourced after setup.sh and wine.sh: the prefix made to look as a desktop
# has it, a virtual X display that this script's windows open on, and the
# few steps every such script takes on a window (find it by its title, cut
# it from the display, send it a key).
#   artifacts  where the screenshots go: $bin/artifacts/FLAVOUR, one folder
#              a flavour, since the two may run at once

artifacts=$bin/artifacts/$flavour

# window_start: after wine_scratch and wine_boot, the fonts and the frames
# in the prefix, and the display, whose DISPLAY and XAUTHORITY are exported.
# On exit the Wine server, the display and the scratch directory go.
window_start() {
    mkdir -p "$artifacts"
    # This Wine does not find the fonts it ships (Tahoma, the message font it
    # reports; Marlett, for the caption buttons), so they go into the
    # prefix's Fonts folder. Without a window manager on the display, Wine
    # draws the windows' frames and titles itself. Japanese text falls back,
    # as Windows links it, to a CJK font: Wine links Tahoma to MS UI Gothic
    # among others, which Droid Sans Fallback stands in for where the system
    # has it.
    local fonts
    for fonts in /usr/share/wine/fonts /usr/lib/wine/fonts /opt/wine*/share/wine/fonts; do
        [[ -f $fonts/tahoma.ttf ]] && { cp "$fonts"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"; break; }
    done
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
    if fc-list -q 'Droid Sans Fallback' 2>/dev/null; then
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ \
            /d 'Droid Sans Fallback' /f >/dev/null 2>&1
    fi
    wineserver -w  # the Wine server writes the registry when it ends

    # xvfb-run holds the display open while the script works on it. It
    # writes where it is (DISPLAY and XAUTHORITY) and ends when the flag goes.
    display_flag=$scratch/display.open
    touch "$display_flag"
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
        'echo "$DISPLAY $XAUTHORITY" > "$1.tmp" && mv "$1.tmp" "$1"; while [[ -e $2 ]]; do sleep 0.2; done' \
        _ "$scratch/display" "$display_flag" &
    display_pid=$!
    trap 'wineserver -k >/dev/null 2>&1 || true; stop_display; wine_cleanup' EXIT
    for _ in $(seq 1 100); do [[ -s $scratch/display ]] && break; sleep 0.2; done
    [[ -s $scratch/display ]] || { echo "FAIL: xvfb-run started no display" >&2; exit 1; }
    read -r DISPLAY XAUTHORITY < "$scratch/display"
    export DISPLAY XAUTHORITY
}

# stop_display: the display ends (window_start's exit trap does it too).
stop_display() {
    rm -f "$display_flag"
    wait "$display_pid" 2>/dev/null || true
}

# find_window TITLE PID: sets window to the id of the visible window titled
# TITLE once it is shown (laid out: windows are created hidden); fails when
# PID (the program that should show it) ends first, or after two minutes:
# the first start of a prefix is slow.
find_window() {
    window=""
    for _ in $(seq 1 240); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [[ -n $window ]] && return 0
        kill -0 "$2" 2>/dev/null || break
        sleep 0.5
    done
    return 1
}

# shot NAME: the window cut from the display as $artifacts/NAME.png; sets
# WIDTH and HEIGHT to the window's.
shot() {
    local X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root "$artifacts/$1-screen.png"
    convert "$artifacts/$1-screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$artifacts/$1.png"
    rm -f "$artifacts/$1-screen.png"
}

# press KEY...: keys for the window, which gets the keyboard focus first.
press() {
    timeout 5 xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key "$@"
}
