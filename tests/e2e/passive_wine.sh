#!/usr/bin/env bash
# End to end under Wine with a real window: /PASSIVE and /?.
#   1. A user package with a licence, a component left off by default and a
#      prerequisite that waits for a flag file (HoldFile.exe), so that the
#      progress window stays up long enough to be seen. /PASSIVE shows the
#      progress window at once (no licence page, nobody presses a key;
#      screenshot passive-progress), installs the defaults once the flag is
#      there, closes the window by itself and exits 0.
#   2. The uninstaller with /PASSIVE removes it without asking: exit 0.
#   3. "setup.exe /?" shows the switches in a message box titled "NAME
#      Setup" (screenshot passive-help), which Enter closes: exit 0; the
#      text goes to stdout as far as Wine passes it on (said, not required).
#      "/S /?" shows no box and exits 0 at once.
# Screenshots in $ZKI_BINARY_DIR/artifacts/FLAVOUR. Needs Wine, the Windows
# build tree (ZKI_WINDOWS_BUILD_DIR), xvfb-run, xauth, xdotool and
# ImageMagick. With CI=true anything missing is a failure; elsewhere the
# test is skipped with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"
source "$here/lib/window.sh"

wine_require "/PASSIVE and /? under Wine"
require_tools "/PASSIVE and /? under Wine" xvfb-run xauth xdotool import convert

hold=$win/tests/programs/HoldFile.exe
require_built "$hold" "$zki" "$launcher" "$installer"

name="Passive Demo"
title="$name Setup"

wine_scratch e2e-passive-wine
wine_boot
window_start

mkdir -p "$scratch/payload/docs" "$scratch/payload/redist"
printf 'read me\r\n' > "$scratch/payload/readme.txt"
printf 'the guide\r\n' > "$scratch/payload/docs/guide.txt"
printf 'Terms: be kind.\r\n' > "$scratch/license.txt"
cp "$hold" "$scratch/payload/redist/hold.exe"
cat > "$scratch/zki.toml" <<'TOML'
name = "Passive Demo"
id = "com.example.passive"
version = "1.0"
company = "Example Ltd"
privileges = "user"
target = '%LOCALAPPDATA%\Programs\Passive Demo'
license = "license.txt"
directory = "payload"
files = ["readme.txt", "docs", "redist"]
output = "passive-demo.exe"

[[components]]
name = "core"
files = ["readme.txt"]
required = true

[[components]]
name = "docs"
files = ["docs"]
default = false

[[prerequisites]]
description = "Passive runtime"
file = 'redist\hold.exe'
arguments = 'C:\windows\win.ini C:\passive-go.flag'
TOML
(cd "$scratch" && "$zki" package -q --arch "$flavour" --launcher "$launcher" --installer "$installer" \
    --config zki.toml) || { echo "FAIL: zki package" >&2; exit 1; }
exe=$scratch/passive-demo.exe
app=$(winepath -u "$(wine cmd /c echo '%LOCALAPPDATA%\Programs\Passive Demo' 2>/dev/null | tr -d '\r"')" 2>/dev/null)
flag=$WINEPREFIX/drive_c/passive-go.flag

# ended PID SECONDS: PID has ended within SECONDS; its exit code in rc.
ended() {
    local i
    for ((i = 0; i < $2 * 5; i++)); do
        if ! kill -0 "$1" 2>/dev/null; then
            rc=0
            wait "$1" || rc=$?
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# 1. The install.
(cd "$scratch" && exec timeout 120 wine "$exe" /PASSIVE '/LOG=C:\passive.log' </dev/null >"$scratch/install.out" \
    2>"$scratch/install.err") &
pid=$!
if find_window "$title" "$pid"; then
    sleep 1.5
    # The prerequisite is a console program, whose console Wine may show
    # on top: the progress window is brought to the front for the picture.
    xdotool windowraise "$window" >/dev/null 2>&1 || true
    sleep 0.5
    shot passive-progress
    pass "/PASSIVE: the window is up while the prerequisite waits (passive-progress.png, ${WIDTH}x$HEIGHT)"
else
    fail "/PASSIVE: no window titled \"$title\" appeared"
fi
touch "$flag"
if ended "$pid" 60; then
    [[ $rc -eq 0 ]] && pass "/PASSIVE: exit 0 without a key pressed" \
        || fail "/PASSIVE: exit $rc: $(tr -d '\r' < "$WINEPREFIX/drive_c/passive.log" 2>/dev/null)"
else
    fail "/PASSIVE: still running a minute after the prerequisite could end (a page or a question waiting?)"
    kill "$pid" 2>/dev/null || true
fi
[[ -z $(xdotool search --name "^$title\$" 2>/dev/null || true) ]] && pass "/PASSIVE: the window closed itself" \
    || fail "/PASSIVE: a window titled \"$title\" is still there"
[[ -f $app/readme.txt && ! -e $app/docs ]] && pass "/PASSIVE: the default components installed (no docs)" \
    || fail "/PASSIVE: installed: $(cd "$app" 2>/dev/null && find . | sort | tr '\n' ' ')"
tr -d '\r' < "$WINEPREFIX/drive_c/passive.log" | grep -q 'the user chose' \
    && fail "/PASSIVE: the log says the user chose something" || true

# 2. The uninstall.
wine_run "$scratch" "$scratch/uninstall" "$app/uninstall.exe" /UNINSTALL /PASSIVE
[[ $rc -eq 0 ]] && pass "uninstall /PASSIVE: exit 0" || fail "uninstall /PASSIVE: exit $rc"
for _ in $(seq 1 50); do [[ -e $app/readme.txt ]] || break; sleep 0.2; done
[[ ! -e $app/readme.txt ]] && pass "uninstall /PASSIVE: the files are gone" || fail "uninstall /PASSIVE: readme.txt stayed"

# 3. /? in a box, and on stdout where Wine passes it on.
(cd "$scratch" && exec timeout 120 wine "$exe" '/?' </dev/null >"$scratch/help.out" 2>"$scratch/help.err") &
pid=$!
if find_window "$title" "$pid"; then
    sleep 1
    shot passive-help
    pass "/?: a box titled \"$title\" (passive-help.png, ${WIDTH}x$HEIGHT)"
    press Return
else
    fail "/?: no box titled \"$title\" appeared"
fi
if ended "$pid" 30; then
    [[ $rc -eq 0 ]] && pass "/?: exit 0" || fail "/?: exit $rc"
else
    fail "/?: still running after its box was closed"
    kill "$pid" 2>/dev/null || true
fi
if grep -q -- '/PASSIVE' "$scratch/help.out"; then
    pass "/?: the switches on stdout"
else
    echo "note: Wine passed no help text to stdout: $(head -c 200 "$scratch/help.out")"
fi
[[ ! -e $app ]] && pass "/?: nothing installed" || fail "/?: $app exists"
wine_run "$scratch" "$scratch/help-silent" "$exe" /S /HELP
[[ $rc -eq 0 ]] && pass "/S /HELP: exit 0 with no box" || fail "/S /HELP: exit $rc"
grep -q -- '/ALLOWDOWNGRADE' "$scratch/help-silent" && pass "/S /HELP: the switches on stdout" \
    || echo "note: /S /HELP: Wine passed no help text to stdout"

((failures == 0)) || exit 1
