#!/usr/bin/env bash
# End to end under Wine: an admin package's items besides files, and the
# programs an install runs (registry_wine.sh checks every value type, file
# types and protocols for a user package).
#   1. /S installs a package whose values go to HKLM (HKA for an admin
#      install, one in the 32-bit view, which a 64-bit Windows keeps under
#      WOW6432Node) with a variable in the machine's environment; its
#      prerequisite (packed, not installed) and its action after the
#      install ran with their arguments, placeholders filled in.
#   2. Version 2 no longer names one value: the upgrade removes it and keeps
#      the rest.
#   3. The uninstaller leaves the package's keys as they were before.
#   4. A prerequisite that fails stops the install: exit 1, its message
#      names it and its code, nothing installed.
#   5. A package for a Windows newer than the machine's refuses with exit 1633
#      and writes nothing.
# The reg query listings of each stage go to the output.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR of ZKI_WINDOWS_BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"
source "$here/lib/registry.sh"

wine_require "an admin package's registry values, prerequisites and actions under Wine"
record=$win/tests/programs/RecordRun.exe
require_built "$zki" "$launcher" "$installer" "$record"

wine_scratch e2e-system-items-wine
wine_boot
dist=$scratch/dist
mkdir -p "$dist" "$scratch/payload/bin" "$scratch/payload/redist"
cp "$record" "$scratch/payload/bin/items.exe"
cp "$record" "$scratch/payload/redist/runtime-setup.exe"
printf 'Items: read me\r\n' > "$scratch/payload/readme.txt"
app=$WINEPREFIX/drive_c/Items
software='HKLM\Software\ItemsApp'
software32='HKLM\Software\ItemsApp32'
[[ $flavour == x64 ]] && software32='HKLM\Software\WOW6432Node\ItemsApp32'
machine_env='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

# package_file NAME VERSION MIN-WINDOWS PREREQUISITE-EXIT [EXTRA]: the
# package file zki-NAME.toml; EXTRA (TOML) is added as it stands.
package_file() {
    cat > "$scratch/zki-$1.toml" <<TOML
name = "Items"
id = "com.example.items"
version = "$2"
company = "Example Ltd"
privileges = "admin"
target = '%SystemDrive%\Items'
directory = "payload"
files = ["."]
output = "dist/items-$1.exe"
min-windows = "$3"

[[registry]]
root = "HKA"
key = 'Software\ItemsApp'
name = "InstallDir"
value = '{app}'

[[registry]]
root = "HKLM"
key = 'Software\ItemsApp\Settings'
name = "Count"
type = "dword"
value = 42

[[registry]]
root = "HKLM"
key = 'Software\ItemsApp32'
name = ""
value = "thirty-two"
view = 32

[[environment]]
name = "ITEMS_HOME"
value = '{app}'

[[prerequisites]]
description = "Items runtime"
file = 'redist\runtime-setup.exe'
arguments = 'C:\prerequisite.txt --exit $4 /quiet {app}'
success-codes = [0, 1638]

[[actions]]
file = 'bin\items.exe'
arguments = 'C:\action.txt --installed "{app}"'
when = "after-install"
${5:-}
TOML
    (cd "$scratch" && "$zki" package -q --arch "$flavour" --launcher "$launcher" --installer "$installer" \
        --config "zki-$1.toml") || { echo "FAIL: zki package of zki-$1.toml" >&2; exit 1; }
}
package_file 1 1.0 5.1 0 "
[[registry]]
root = \"HKA\"
key = 'Software\\ItemsApp'
name = \"Stale\"
value = \"only in 1.0\""
package_file 2 2.0 5.1 0
package_file failing 2.0 5.1 5
package_file future 2.0 99.0 0

# listing LABEL: every key the package touches, as reg query shows it.
listing() {
    echo "--- reg query, $1 ($flavour):"
    local key
    for key in "$software" "$software32"; do
        if wine reg query "$key" >/dev/null 2>&1; then
            wine reg query "$key" /s 2>/dev/null | tr -d '\r' | sed '/^$/d'
        else
            echo "$key: not there"
        fi
    done
    echo "$machine_env ITEMS_HOME: $(reg_value "$machine_env" ITEMS_HOME)"
}
check_value() {
    local got
    got=$(reg_value "$1" "$2")
    [[ $got == "$3" ]] && pass "$1\\$2: $3" || fail "$1\\$2: '$got', not '$3'"
}
# windows_text NAME: the file C:\NAME without its carriage returns.
windows_text() { tr -d '\r' < "$WINEPREFIX/drive_c/$1" 2>/dev/null || true; }

before=$(listing "before the install")
echo "$before"

# 1. The install.
wine_run "$dist" "$scratch/install" "$dist/items-1.exe" /S '/LOG=C:\install.log'
[[ $rc -eq 0 ]] && pass "/S exits with 0" || fail "install: exit $rc: $(cat "$scratch/install.err")"
listing "after the install"
check_value "$software" InstallDir 'REG_SZ C:\Items'
check_value "$software" Stale 'REG_SZ only in 1.0'
check_value "$software\\Settings" Count 'REG_DWORD 0x2a'
check_value "$software32" '(Default)' 'REG_SZ thirty-two'
check_value "$machine_env" ITEMS_HOME 'REG_EXPAND_SZ C:\Items'
[[ $(windows_text prerequisite.txt) == *'|C:\prerequisite.txt --exit 0 /quiet C:\Items' ]] \
    && pass "the prerequisite ran with its arguments, {app} filled in" \
    || fail "prerequisite: '$(windows_text prerequisite.txt)'"
[[ -e $app/redist/runtime-setup.exe ]] && fail "the prerequisite was installed" \
    || pass "the prerequisite is not among the installed files"
[[ $(windows_text action.txt) == 'C:\Items|C:\action.txt --installed "C:\Items"' ]] \
    && pass "the action ran in the target with its arguments" || fail "action: '$(windows_text action.txt)'"

# 2. The upgrade no longer names Stale.
wine_run "$dist" "$scratch/upgrade" "$dist/items-2.exe" /S '/LOG=C:\upgrade.log'
[[ $rc -eq 0 ]] && pass "the upgrade exits with 0" || fail "upgrade: exit $rc: $(cat "$scratch/upgrade.err")"
listing "after the upgrade"
[[ -z $(reg_value "$software" Stale) ]] && pass "the upgrade removed the value version 2 no longer names" \
    || fail "Stale after the upgrade: '$(reg_value "$software" Stale)'"
check_value "$software" InstallDir 'REG_SZ C:\Items'
check_value "$software\\Settings" Count 'REG_DWORD 0x2a'

# 3. The uninstall.
wine_run "$dist" "$scratch/uninstall" "$app/uninstall.exe" /UNINSTALL /S '/LOG=C:\uninstall.log'
[[ $rc -eq 0 ]] && pass "the uninstaller exits with 0" || fail "uninstall: exit $rc: $(cat "$scratch/uninstall.err")"
for _ in $(seq 1 100); do
    [[ -e $app/uninstall.exe ]] || break
    sleep 0.2
done
after=$(listing "after the uninstall")
echo "$after"
[[ ${after#*$'\n'} == "${before#*$'\n'}" ]] && pass "the uninstall left the package's keys as they were before" \
    || fail "after the uninstall: $(diff <(echo "$before") <(echo "$after") || true)"

# 4. A prerequisite that exits with 5, which is not among its success codes.
wine_run "$dist" "$scratch/failing" "$dist/items-failing.exe" /S '/LOG=C:\failing.log'
[[ $rc -eq 1 ]] && pass "a failing prerequisite makes the install exit with 1" || fail "failing prerequisite: exit $rc"
message=$(windows_text failing.log)
grep -q 'Items runtime.*\b5\b' <<<"$message" && pass "its message names the prerequisite and its code" \
    || fail "log of the failing prerequisite: $message"
[[ ! -e $app/bin/items.exe && -z $(reg_value "$software" InstallDir) ]] && pass "nothing was installed" \
    || fail "the failing prerequisite left files or values behind"

# 5. A Windows newer than the machine's.
wine_run "$dist" "$scratch/future" "$dist/items-future.exe" /S '/LOG=C:\future.log'
# Wine hands on the exit code's low byte; the log has all of it.
[[ $rc -eq $((1633 % 256)) ]] && windows_text future.log | grep -qx 'exit code 1633' \
    && pass "a package for Windows 99.0 exits with 1633" || fail "min-windows 99.0: exit $rc"
grep -q '99\.0' <<<"$(windows_text future.log)" && pass "its message names the version it needs" \
    || fail "log of min-windows 99.0: $(windows_text future.log)"
[[ ! -e $app/bin/items.exe && -z $(reg_value "$software" InstallDir) ]] && pass "nothing was written" \
    || fail "min-windows 99.0 wrote something"

finish_checks "all checks of an admin package's items and the programs it runs passed under Wine"
