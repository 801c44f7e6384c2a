#!/usr/bin/env bash
# End to end under Wine: the registry values, file type, URL protocol and
# environment variables of a user package.
#   1. /S writes each value of the package file (string, expand, dword,
#      qword, multi, binary) under HKCU\Software\RegApp with its type and
#      data, the file type's ProgID with its open command and
#      OpenWithProgids, the protocol's key with "URL Protocol", a variable
#      set and an entry appended to a list the user has.
#   2. The next version no longer names one value: its upgrade removes that
#      value and keeps the others.
#   3. The uninstaller leaves the registry as it was before the install:
#      the package's keys gone, the user's list as it was.
# The reg query listings before, after the install, after the upgrade and
# after the uninstall go to the output.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR of ZKI_WINDOWS_BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"
source "$here/lib/registry.sh"

wine_require "registry values, file types, protocols and environment variables under Wine"
require_built "$zki" "$launcher" "$installer"

wine_scratch e2e-registry-wine
wine_boot
dist=$scratch/dist
payload=$scratch/payload
mkdir -p "$dist" "$payload/bin"
printf 'reg app\r\n' > "$payload/bin/regapp.txt"
app=$WINEPREFIX/drive_c/RegApp
values='HKCU\Software\RegApp'
classes='HKCU\Software\Classes'
user_env='HKCU\Environment'

# package VERSION EXTRA: the package file's text, with EXTRA's tables after
# those every version has.
package() {
    cat > "$scratch/zki-$1.toml" <<TOML
name = "Reg App"
id = "com.example.regapp"
privileges = "user"
target = '%SystemDrive%\RegApp'
version = "$1"
directory = "payload"
files = ["bin"]

[[registry]]
key = 'Software\RegApp'
name = "InstallDir"
value = '{app}'

[[registry]]
key = 'Software\RegApp'
name = "Cache"
type = "expand"
value = '%TEMP%\RegApp'

[[registry]]
key = 'Software\RegApp'
name = "Port"
type = "dword"
value = 8080

[[registry]]
key = 'Software\RegApp'
name = "Big"
type = "qword"
value = "0x123456789"

[[registry]]
key = 'Software\RegApp\Plugins'
name = "Folders"
type = "multi"
value = ['{app}\plugins', 'more']

[[associations]]
extension = ".regapp"
prog-id = "RegApp.Document"
description = "Reg App document"
file = 'bin\regapp.txt'
arguments = '"%1"'
icon = 'bin\regapp.txt,0'

[[protocols]]
scheme = "regapp"
description = "URL:Reg App"
file = 'bin\regapp.txt'
arguments = '"%1"'

[[environment]]
name = "REGAPP_HOME"
value = '{app}'

[[environment]]
name = "REGAPP_LIST"
value = '{app}\bin'
mode = "append"
$2
TOML
    "$zki" package -q --arch "$flavour" -o "$dist/regapp-$1.exe" --launcher "$launcher" --installer "$installer" \
        --config "$scratch/zki-$1.toml"
}
package 1.0 "
[[registry]]
key = 'Software\\RegApp'
name = \"Magic\"
type = \"binary\"
value = \"de ad be ef\""
package 2.0 ""

has_key() { wine reg query "$1" >/dev/null 2>&1; }
# listing LABEL: the package's keys and the user's variables as reg shows them.
listing() {
    echo "--- reg query, $1 ($flavour):"
    for key in "$values" "$classes\\.regapp" "$classes\\RegApp.Document" "$classes\\regapp"; do
        if has_key "$key"; then
            wine reg query "$key" /s 2>/dev/null | tr -d '\r' | sed '/^$/d'
        else
            echo "$key: not there"
        fi
    done
    for name in REGAPP_HOME REGAPP_LIST; do
        echo "$user_env $name: $(reg_value "$user_env" "$name")"
    done
}
# uninstall: runs the installed uninstaller silently and waits until the
# copy that removes it has done so.
uninstall() {
    wine_run "$dist" "$scratch/uninstall" "$app/uninstall.exe" /UNINSTALL /S '/LOG=C:\uninstall.log'
    [[ $rc -eq 0 ]] && pass "the uninstaller exits with 0" || fail "uninstall: exit $rc: $(cat "$scratch/uninstall.err")"
    for _ in $(seq 1 100); do
        [[ -e $app/uninstall.exe ]] || break
        sleep 0.2
    done
}

# The user's list before the install; nothing of the package's.
wine reg add "$user_env" /v REGAPP_LIST /t REG_EXPAND_SZ /d 'C:\tools' /f >/dev/null 2>&1
for key in "$values" "$classes\\.regapp" "$classes\\RegApp.Document" "$classes\\regapp"; do
    wine reg delete "$key" /f >/dev/null 2>&1 || true
done
wine reg delete "$user_env" /v REGAPP_HOME /f >/dev/null 2>&1 || true
listing "before the install"
before=$(listing before)

# 1. The install.
wine_run "$dist" "$scratch/install" "$dist/regapp-1.0.exe" /S '/LOG=C:\install.log'
[[ $rc -eq 0 ]] && pass "/S exits with 0" || fail "install: exit $rc: $(cat "$scratch/install.err")"
listing "after the install"
check_value() {
    local key=$1 name=$2 expected=$3 got
    got=$(reg_value "$key" "$name")
    [[ $got == "$expected" ]] && pass "$key\\$name: $expected" || fail "$key\\$name: '$got', not '$expected'"
}
check_default() { check_value "$1" '(Default)' "$2"; }
check_value "$values" InstallDir 'REG_SZ C:\RegApp'
check_value "$values" Cache 'REG_EXPAND_SZ %TEMP%\RegApp'
check_value "$values" Port 'REG_DWORD 0x1f90'
# 0x123456789 as the eight little-endian bytes of a qword.
grep -qxF '"Big"=hex(b):89,67,45,23,01,00,00,00' <<<"$(exported "HKEY_CURRENT_USER\\Software\\RegApp")" \
    && pass "$values\\Big: REG_QWORD 0x123456789" || fail "Big: $(exported "HKEY_CURRENT_USER\\Software\\RegApp")"
check_value "$values" Magic 'REG_BINARY DEADBEEF'
check_value "$values\\Plugins" Folders 'REG_MULTI_SZ C:\RegApp\plugins\0more'
check_default "$classes\\.regapp" 'REG_SZ RegApp.Document'
check_value "$classes\\.regapp\\OpenWithProgids" RegApp.Document 'REG_NONE'
check_default "$classes\\RegApp.Document" 'REG_SZ Reg App document'
check_default "$classes\\RegApp.Document\\DefaultIcon" 'REG_SZ C:\RegApp\bin\regapp.txt,0'
check_default "$classes\\RegApp.Document\\shell\\open\\command" 'REG_SZ "C:\RegApp\bin\regapp.txt" "%1"'
check_default "$classes\\regapp" 'REG_SZ URL:Reg App'
check_value "$classes\\regapp" 'URL Protocol' 'REG_SZ'
check_default "$classes\\regapp\\shell\\open\\command" 'REG_SZ "C:\RegApp\bin\regapp.txt" "%1"'
check_value "$user_env" REGAPP_HOME 'REG_EXPAND_SZ C:\RegApp'
check_value "$user_env" REGAPP_LIST 'REG_EXPAND_SZ C:\tools;C:\RegApp\bin'

# 2. The upgrade drops Magic and keeps the rest.
wine_run "$dist" "$scratch/upgrade" "$dist/regapp-2.0.exe" /S '/LOG=C:\upgrade.log'
[[ $rc -eq 0 ]] && pass "the upgrade exits with 0" || fail "upgrade: exit $rc: $(cat "$scratch/upgrade.err")"
listing "after the upgrade"
[[ -z $(reg_value "$values" Magic) ]] && pass "the upgrade removed Magic, which 2.0 no longer names" \
    || fail "Magic after the upgrade: '$(reg_value "$values" Magic)'"
check_value "$values" InstallDir 'REG_SZ C:\RegApp'
check_value "$values" Port 'REG_DWORD 0x1f90'
check_value "$user_env" REGAPP_LIST 'REG_EXPAND_SZ C:\tools;C:\RegApp\bin'

# 3. The uninstall: as before.
uninstall
listing "after the uninstall"
after=$(listing before)
[[ $after == "$before" ]] && pass "after the uninstall the registry is as it was before the install" \
    || fail "before and after differ:$(diff <(echo "$before") <(echo "$after") || true)"

finish_checks "all registry checks passed under Wine"
