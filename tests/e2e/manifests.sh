#!/usr/bin/env bash
# The application manifests of the Windows programs: the launcher image and
# VXInstall.exe each carry resource 1 of type 24 (RT_MANIFEST), well-formed
# XML that runs the program as the invoker, names the supported Windows
# releases, and declares long paths, per-monitor DPI and the UTF-8 code
# page; only VXInstall asks for the common controls 6. The launcher image
# stays under its size limit with the marker text exactly once, and a
# package made of it still tests clean and still carries the manifest at
# its front; an admin package's asks for the administrator's rights.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR (x86 or x64) of the
# build tree ZKI_WINDOWS_BUILD_DIR. Needs that tree, wrestool (icoutils)
# and xmllint. With CI=true anything missing is a failure; elsewhere the
# test is skipped with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/launcher.sh"

flavour=${ZKI_WINDOWS_FLAVOUR:-x86}  # x86 or x64: the flavour of that build tree

if [[ -z $win ]]; then
    [[ ${CI:-} == true ]] && { echo "FAIL: ZKI_WINDOWS_BUILD_DIR is empty (required when CI=true)" >&2; exit 1; }
    echo "######## SKIPPED: application manifests: ZKI_WINDOWS_BUILD_DIR is empty ########" >&2
    exit 0
fi
require_tools "application manifests" wrestool xmllint

require_built "$zki" "$launcher" "$installer"

scratch=$(mktemp -d "$bin/e2e-manifests.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# What every manifest says (a regular expression per line, matched against
# the manifest with its white space squeezed), then what only one says.
common=(
    '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>'
    '<supportedOS Id="\{e2011457-1546-43c5-a5fe-008deee3d3f0\}"/>'
    '<supportedOS Id="\{35138b9a-5d96-4fbd-8e2d-a2440225f93a\}"/>'
    '<supportedOS Id="\{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38\}"/>'
    '<supportedOS Id="\{1f676c76-80e1-4239-95bb-83d0f6d0da78\}"/>'
    '<supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"/>'
    '<longPathAware xmlns="[^"]*">true</longPathAware>'
    '<dpiAware xmlns="[^"]*">true/pm</dpiAware>'
    '<dpiAwareness xmlns="[^"]*">PerMonitorV2, PerMonitor</dpiAwareness>'
    '<activeCodePage xmlns="[^"]*">UTF-8</activeCodePage>'
)
common_controls='name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="\*" publicKeyToken="6595b64144ccf1df"'

# check_manifest LABEL IMAGE WANTS_COMMON_CONTROLS: the image's one
# manifest resource holds every common line, and the common controls
# dependency exactly when asked.
check_manifest() {
    local label=$1 image=$2 wants=$3 listing manifest line
    listing=$(wrestool -l -t 24 "$image" 2>/dev/null || true)
    if [[ $(grep -c . <<<"$listing") -ne 1 || $listing != *"--name=1 "* ]]; then
        fail "$label: expected one RT_MANIFEST resource with ID 1, found [$listing]"
        return
    fi
    wrestool -x --raw -t 24 -n 1 "$image" > "$scratch/manifest.xml"
    xmllint --noout "$scratch/manifest.xml" 2>"$scratch/xmllint.err" \
        && pass "$label: manifest resource 1 is well-formed XML ($(stat -c %s "$scratch/manifest.xml") bytes)" \
        || fail "$label: manifest is not well-formed: $(cat "$scratch/xmllint.err")"
    manifest=$(tr -s ' \t\r\n' ' ' < "$scratch/manifest.xml" | sed 's/ *\/>/\/>/g')
    local before=$failures
    for line in "${common[@]}"; do
        grep -q -E -- "$line" <<<"$manifest" || fail "$label: manifest lacks $line"
    done
    [[ $failures -eq $before ]] && pass "$label: asInvoker, five supported releases, longPathAware, per-monitor DPI, UTF-8"
    if grep -q -E -- "$common_controls" <<<"$manifest"; then
        [[ $wants == yes ]] && pass "$label: depends on the common controls 6" \
                            || fail "$label: asks for the common controls, which it does not use"
    else
        [[ $wants == no ]] && pass "$label: no common controls dependency" \
                           || fail "$label: lacks the common controls 6 dependency"
    fi
}

check_manifest launcher.exe "$launcher" no
check_manifest VXInstall.exe "$installer" yes

# VXInstall's version information: its own description, the product and
# the project's version.
version=$(sed -n 's/^project(zki VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt").0
strings=$(wrestool -x --raw -t 16 "$installer" 2>/dev/null | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr '\0' '\n' || true)
for want in "VXInstall installer" "zki" "$version" "VXInstall.exe"; do
    grep -qx -F -- "$want" <<<"$strings" && pass "VXInstall.exe's version information says $want" \
        || fail "VXInstall.exe's version information lacks \"$want\""
done

# The launcher image: small, and the marker text once (not in a resource).
size=$(stat -c %s "$launcher")
((size <= 128 * 1024)) && pass "launcher.exe is $size bytes (limit 131072)" || fail "launcher.exe is $size bytes, over 131072"
check_marker_once

# A package made of them: tests clean, and its front still is the launcher
# with its manifest.
"$zki" package -q --arch "$flavour" -o "$scratch/hello-setup.exe" --launcher "$launcher" --installer "$installer" \
    --name Hello --target '%SystemDrive%\Hello' -C "$src/examples/hello" .
"$zki" info --test "$scratch/hello-setup.exe" > "$scratch/info.txt" 2>&1 \
    && pass "a package made of the launcher tests clean" || fail "zki info --test: $(cat "$scratch/info.txt")"
wrestool -x --raw -t 24 -n 1 "$scratch/hello-setup.exe" > "$scratch/package-manifest.xml" 2>/dev/null || true
wrestool -x --raw -t 24 -n 1 "$launcher" > "$scratch/launcher-manifest.xml"
[[ -s $scratch/package-manifest.xml ]] && cmp -s "$scratch/launcher-manifest.xml" "$scratch/package-manifest.xml" \
    && pass "the package carries the launcher's manifest" || fail "the package's manifest differs from the launcher's"

# An admin package's launcher asks for the administrator's rights (so the
# installer it starts runs elevated without a second prompt); the rest of
# its manifest is the launcher's.
"$zki" package -q --arch "$flavour" -o "$scratch/admin-setup.exe" --launcher "$launcher" --installer "$installer" \
    --name Hello --privileges admin -C "$src/examples/hello" .
wrestool -x --raw -t 24 -n 1 "$scratch/admin-setup.exe" > "$scratch/admin-manifest.xml" 2>/dev/null || true
xmllint --noout "$scratch/admin-manifest.xml" 2>/dev/null \
    && pass "the admin package's manifest is well-formed XML" || fail "the admin package's manifest is not well-formed"
admin=$(tr -s ' \t\r\n' ' ' < "$scratch/admin-manifest.xml" | sed 's/ *\/>/\/>/g')
grep -q -F '<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>' <<<"$admin" \
    && pass "an admin package's launcher requires the administrator" \
    || fail "the admin package's manifest does not require the administrator: $admin"
[[ $(sed 's/requireAdministrator/asInvoker/' "$scratch/admin-manifest.xml") == "$(cat "$scratch/launcher-manifest.xml")" ]] \
    && pass "the admin package's manifest differs from the launcher's only in the level" \
    || fail "the admin package's manifest differs from the launcher's in more than the level"
"$zki" test -q "$scratch/admin-setup.exe" && pass "the admin package tests clean" || fail "the admin package fails its test"

finish_checks "both Windows programs carry their application manifests"
