#!/usr/bin/env bash
# End to end under Wine: the exit codes a package manager acts on.
#   1. Two runs of one package at once: the first is kept busy by its
#      prerequisite (HoldFile, waiting for C:\stop); the second ends at once
#      with 1618 and changes nothing; the first then finishes with 0.
#   2. Version 2 installed: version 1 /S refuses with 1638, its log naming
#      both versions, version 2's files unchanged; /ALLOWDOWNGRADE installs
#      version 1.
#   3. /NORESTART is accepted: exit 0.
# Wine hands on the low byte of an exit code (1618 is 82, 1638 is 102);
# the installer's log holds the whole code, which is checked too.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR of ZKI_WINDOWS_BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "exit codes under Wine"
record=$win/tests/programs/RecordRun.exe
hold=$win/tests/programs/HoldFile.exe
require_built "$zki" "$launcher" "$installer" "$record" "$hold"

wine_scratch e2e-exit-codes-wine
wine_boot
dist=$scratch/dist
drive=$WINEPREFIX/drive_c
mkdir -p "$dist" "$scratch/busy/redist" "$scratch/v1" "$scratch/v2"
cp "$record" "$scratch/busy/redist/started.exe"
cp "$hold" "$scratch/busy/redist/hold.exe"
printf 'busy\r\n' > "$scratch/busy/readme.txt"
printf 'version 1\r\n' > "$scratch/v1/readme.txt"
printf 'version 2\r\n' > "$scratch/v2/readme.txt"

# The busy package: a prerequisite that says it started, then one that
# waits for C:\stop.
cat > "$scratch/busy.toml" <<'TOML'
name = "Busy"
id = "com.example.busy"
version = "1.0"
privileges = "user"
target = '%SystemDrive%\Busy'
directory = "busy"
files = ["."]
output = "dist/busy.exe"

[[prerequisites]]
description = "the signal"
file = 'redist\started.exe'
arguments = 'C:\started.txt'

[[prerequisites]]
description = "the wait"
file = 'redist\hold.exe'
arguments = 'C:\hold.txt C:\stop'
TOML
(cd "$scratch" && "$zki" package -q --arch "$flavour" --launcher "$launcher" --installer "$installer" \
    --config busy.toml) || { echo "FAIL: zki package of busy.toml" >&2; exit 1; }
for version in 1 2; do
    "$zki" package -q --arch "$flavour" -o "$dist/v$version.exe" --launcher "$launcher" --installer "$installer" \
        --name 'Versioned' --id com.example.versioned --version "$version.0" --target '%SystemDrive%\Versioned' \
        -C "$scratch/v$version" .
done

# log_exit NAME: the exit code the log C:\NAME ends with.
log_exit() { tr -d '\r' < "$drive/$1" 2>/dev/null | sed -n 's/^exit code //p' | tail -1; }

# 1. Two runs at once.
printf 'held\r\n' > "$drive/hold.txt"
(cd "$dist" && exec timeout 120 wine "$dist/busy.exe" /S '/LOG=C:\first.log' </dev/null \
    >"$scratch/first.out" 2>"$scratch/first.err") &
first=$!
for _ in $(seq 1 300); do [[ -e $drive/started.txt ]] && break; sleep 0.1; done
[[ -e $drive/started.txt ]] && pass "the first run is busy with its prerequisite" \
    || fail "the first run did not start its prerequisite: $(cat "$scratch/first.err")"
wine_run "$dist" "$scratch/second" "$dist/busy.exe" /S '/LOG=C:\second.log'
[[ $rc -eq $((1618 % 256)) && $(log_exit second.log) == 1618 ]] \
    && pass "the second run ends with 1618" || fail "second run: exit $rc, log: $(log_exit second.log)"
grep -q 'Another installation of Busy is running' <(tr -d '\r' < "$drive/second.log") \
    && pass "its log says another installation is running" || fail "second log: $(cat "$drive/second.log")"
[[ ! -e $drive/Busy && $(grep -c . "$drive/started.txt") -eq 1 ]] \
    && pass "the second run changed nothing and ran no prerequisite" || fail "the second run changed something"
touch "$drive/stop"
set +e
wait "$first"
rc=$?
set -e
[[ $rc -eq 0 && -e $drive/Busy/readme.txt ]] && pass "the first run then installs (exit 0)" \
    || fail "first run: exit $rc: $(cat "$scratch/first.err")"

# 2. A newer version installed.
wine_run "$dist" "$scratch/install2" "$dist/v2.exe" /S
[[ $rc -eq 0 ]] && pass "version 2 installs" || fail "version 2: exit $rc: $(cat "$scratch/install2.err")"
wine_run "$dist" "$scratch/install1" "$dist/v1.exe" /S '/LOG=C:\downgrade.log'
[[ $rc -eq $((1638 % 256)) && $(log_exit downgrade.log) == 1638 ]] \
    && pass "version 1 /S over version 2 ends with 1638" || fail "downgrade: exit $rc, log: $(log_exit downgrade.log)"
grep -q 'Versioned 2\.0 is installed, which is newer than this package.s version 1\.0' \
    <(tr -d '\r' < "$drive/downgrade.log") && pass "its log names both versions" \
    || fail "downgrade log: $(cat "$drive/downgrade.log")"
[[ $(tr -d '\r' < "$drive/Versioned/readme.txt") == 'version 2' ]] && pass "version 2's files are unchanged" \
    || fail "readme.txt: $(cat "$drive/Versioned/readme.txt")"
wine_run "$dist" "$scratch/allowed" "$dist/v1.exe" /S /ALLOWDOWNGRADE
[[ $rc -eq 0 && $(tr -d '\r' < "$drive/Versioned/readme.txt") == 'version 1' ]] \
    && pass "/ALLOWDOWNGRADE installs version 1" || fail "/ALLOWDOWNGRADE: exit $rc: $(cat "$scratch/allowed.err")"

# 3. /NORESTART, as deployment tools pass it.
wine_run "$dist" "$scratch/norestart" "$dist/v1.exe" /S /NORESTART '/LOG=C:\norestart.log'
[[ $rc -eq 0 && $(log_exit norestart.log) == 0 ]] && pass "/NORESTART: exit 0" \
    || fail "/NORESTART: exit $rc: $(cat "$scratch/norestart.err")"

finish_checks "all checks of the exit codes passed under Wine"
