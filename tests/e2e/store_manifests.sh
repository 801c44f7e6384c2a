#!/usr/bin/env bash
# zki winget and zki choco on Windows packages built by zki: a user package
# (x86), an admin package (x64) and one that chooses its scope (x64). The
# winget files pass lib/winget_check.py (the rules of winget's schema), say
# the scope, elevation and switches of the package's privileges, and carry
# the package file's SHA-256 as sha256sum gives it; the Chocolatey files
# parse (XML), carry the same hash and the URL of the package's
# architecture. The publisher's texts, quotes, '#' and ':' included, read
# back unchanged through YAML, XML and PowerShell quoting. Packages without
# a version, a publisher or (winget) a licence name, and URLs that are not
# https://, are refused naming what is wrong, and leave no file behind.
# Needs the Windows build trees (ZKI_WINDOWS_X86_BUILD_DIR and
# ZKI_WINDOWS_X64_BUILD_DIR) for their launchers and installers, and
# python3 with yaml; runs no Windows program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"

x86=${ZKI_WINDOWS_X86_BUILD_DIR:-}
x64=${ZKI_WINDOWS_X64_BUILD_DIR:-}
if [[ -z $x86 || -z $x64 ]]; then
    [[ ${CI:-} == true ]] && { echo "FAIL: the Windows build trees are not named (required when CI=true)" >&2; exit 1; }
    echo "######## SKIPPED: store manifests: ZKI_WINDOWS_X86_BUILD_DIR or ZKI_WINDOWS_X64_BUILD_DIR is empty ########" >&2
    exit 0
fi
require_tools "store manifests" python3 sha256sum
if ! python3 -c 'import yaml' 2>/dev/null; then
    [[ ${CI:-} == true ]] && { echo "FAIL: python3's yaml module is missing (required when CI=true)" >&2; exit 1; }
    echo "######## SKIPPED: store manifests: python3's yaml module (python3-yaml) is missing ########" >&2
    exit 0
fi
require_built "$zki" "$x86/programs/launcher/launcher.exe" "$x86/programs/installer/VXInstall.exe" \
    "$x64/programs/launcher/launcher.exe" "$x64/programs/installer/VXInstall.exe"

scratch=$(mktemp -d "$bin/e2e-store-manifests.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
check=$here/lib/winget_check.py

# A name with what each format must quote: ':' and '#' (YAML), '&', '<' and '"' (XML), "'" (PowerShell).
name="Hello: O'Brien & \"Co\" <#1>"
publisher="Example Ltd."

# build KIND ARCH PRIVILEGES [OPTION...]: a package of examples/hello as $scratch/KIND.exe.
build() {
    local kind=$1 arch=$2 privileges=$3 tree
    shift 3
    tree=$([[ $arch == x86 ]] && echo "$x86" || echo "$x64")
    "$zki" package -q -o "$scratch/$kind.exe" --arch "$arch" --launcher "$tree/programs/launcher/launcher.exe" \
        --installer "$tree/programs/installer/VXInstall.exe" --privileges "$privileges" \
        --target "$([[ $privileges == user ]] && echo '%LOCALAPPDATA%\Hello' || echo '%ProgramFiles%\Hello')" \
        "$@" -C "$src/examples/hello" .
}

listed=(--version 1.2.3 --company "$publisher" --license-name MIT --homepage https://example.com/hello
        --support-url https://example.com/support)
build user x86 user --name "$name" --id Hello "${listed[@]}" --description "Says hello: \"hi\""
build admin x64 admin --name "Hello Admin" "${listed[@]}" --winget-id Example.HelloAdmin
build choose x64 choose --name "Hello Choose" "${listed[@]}"

# field FILE KEY [INDEX]: the value of KEY in YAML FILE (of Installers[INDEX] when given), as Python prints it.
field() {
    python3 - "$@" <<'PY'
import sys, yaml
data = yaml.safe_load(open(sys.argv[1], encoding="utf-8"))
if len(sys.argv) > 3:
    data = data["Installers"][int(sys.argv[3])]
value = data
for key in sys.argv[2].split("."):
    value = value.get(key) if isinstance(value, dict) else None
print("" if value is None else value)
PY
}

# winget_case KIND ID ARCH "SCOPE:ELEVATION:CUSTOM ...": the manifest of KIND.exe.
winget_case() {
    local kind=$1 id=$2 arch=$3 entries=$4 out=$scratch/winget-$1 hash i=0 entry scope elevation custom
    if ! "$zki" winget "$scratch/$kind.exe" --url "https://example.com/dl/$kind.exe" -o "$out" > "$scratch/out" 2>&1; then
        fail "$kind: zki winget failed: $(cat "$scratch/out")"
        return
    fi
    python3 "$check" "$out" > "$scratch/check" 2>&1 && pass "$kind: $(cat "$scratch/check")" \
        || fail "$kind: the winget files break the schema's rules: $(cat "$scratch/check")"
    [[ -f $out/$id.yaml && -f $out/$id.installer.yaml && -f $out/$id.locale.en-US.yaml ]] \
        && pass "$kind: the files are named after $id" \
        || { fail "$kind: expected $id.*.yaml, found $(ls "$out" | tr '\n' ' ')"; return; }
    hash=$(sha256sum "$scratch/$kind.exe" | cut -d' ' -f1 | tr a-f A-F)
    for entry in $entries; do
        IFS=: read -r scope elevation custom <<<"$entry"
        local installer=$out/$id.installer.yaml got
        got="$(field "$installer" Architecture $i) $(field "$installer" Scope $i) $(field "$installer" ElevationRequirement $i)"
        got+=" $(field "$installer" InstallerSwitches.Custom $i)"
        [[ $got == "$arch $scope $elevation $custom" ]] && pass "$kind: entry $i is $got" \
            || fail "$kind: entry $i is [$got], expected [$arch $scope $elevation $custom]"
        [[ $(field "$installer" InstallerSha256 $i) == "$hash" ]] && pass "$kind: entry $i's hash is sha256sum's" \
            || fail "$kind: entry $i's hash $(field "$installer" InstallerSha256 $i) is not $hash"
        [[ $(field "$installer" InstallerSwitches.SilentWithProgress $i) == /PASSIVE ]] \
            || fail "$kind: entry $i has no SilentWithProgress /PASSIVE"
        i=$((i + 1))
    done
    [[ $(python3 -c 'import sys,yaml; print(len(yaml.safe_load(open(sys.argv[1]))["Installers"]))' "$out/$id.installer.yaml") == "$i" ]] \
        || fail "$kind: the installer file has another number of entries than $i"
}

winget_case user "ExampleLtd.HelloO'Brien&Co#1" x86 "user:elevationProhibited:"
winget_case admin Example.HelloAdmin x64 "machine:elevatesSelf:"
winget_case choose ExampleLtd.HelloChoose x64 "user:elevationProhibited:/CURRENTUSER machine:elevatesSelf:/ALLUSERS"

# The publisher's texts read back as given, and the product code is the key the installer registers under.
locale="$scratch/winget-user/ExampleLtd.HelloO'Brien&Co#1.locale.en-US.yaml"
installer="$scratch/winget-user/ExampleLtd.HelloO'Brien&Co#1.installer.yaml"
[[ $(field "$locale" PackageName) == "$name" ]] && pass "PackageName reads back as the name" \
    || fail "PackageName reads back as [$(field "$locale" PackageName)], not [$name]"
[[ $(field "$locale" ShortDescription) == 'Says hello: "hi"' ]] && pass "ShortDescription is the description" \
    || fail "ShortDescription is [$(field "$locale" ShortDescription)]"
got="$(field "$locale" Publisher)|$(field "$locale" License)|$(field "$locale" PackageUrl)|$(field "$locale" PublisherSupportUrl)"
[[ $got == "$publisher|MIT|https://example.com/hello|https://example.com/support" ]] \
    && pass "Publisher, License, PackageUrl and PublisherSupportUrl as built" || fail "the locale's listing is [$got]"
python3 - "$installer" "$name" "$publisher" <<'PY' && pass "ProductCode and AppsAndFeaturesEntries name the key Hello" \
    || fail "ProductCode or AppsAndFeaturesEntries: $(cat "$scratch/apps")"
import sys, yaml
data = yaml.safe_load(open(sys.argv[1], encoding="utf-8"))
want = {"DisplayName": sys.argv[2], "Publisher": sys.argv[3], "DisplayVersion": "1.2.3", "ProductCode": "Hello"}
ok = data["ProductCode"] == "Hello" and data["AppsAndFeaturesEntries"] == [want] and data["UpgradeBehavior"] == "install"
open(sys.argv[1] + ".apps", "w").write(repr(data.get("AppsAndFeaturesEntries")))
sys.exit(0 if ok else 1)
PY

# choco_case KIND ID URLKEY SILENT: the Chocolatey package of KIND.exe.
choco_case() {
    local kind=$1 id=$2 urlkey=$3 silent=$4 out=$scratch/choco-$1 hash
    if ! "$zki" choco "$scratch/$kind.exe" --url "https://example.com/dl/$kind.exe" -o "$out" > "$scratch/out" 2>&1; then
        fail "$kind: zki choco failed: $(cat "$scratch/out")"
        return
    fi
    hash=$(sha256sum "$scratch/$kind.exe" | cut -d' ' -f1 | tr a-f A-F)
    python3 - "$out" "$id" "$urlkey" "$hash" "$silent" "$kind" <<'PY' > "$scratch/choco" 2>&1 \
        && pass "$kind: $(cat "$scratch/choco")" || fail "$kind: $(cat "$scratch/choco")"
import re, sys, xml.etree.ElementTree as ET
out, id, urlkey, hash, silent, kind = sys.argv[1:]
ns = {"n": "http://schemas.microsoft.com/packaging/2015/06/nuspec.xsd"}
meta = ET.parse(f"{out}/{id}.nuspec").getroot().find("n:metadata", ns)
text = lambda tag: meta.findtext(f"n:{tag}", namespaces=ns)
problems = []
if text("id") != id or text("version") != "1.2.3" or text("authors") != "Example Ltd.":
    problems.append(f"id, version or authors: {text('id')}, {text('version')}, {text('authors')}")
if text("projectUrl") != "https://example.com/hello" or not text("description"):
    problems.append(f"projectUrl or description: {text('projectUrl')}, {text('description')}")
# PowerShell's single-quoted literals: '' stands for '.
literal = lambda script, key: [m.replace("''", "'") for m in re.findall(r"^\s*" + key + r"\s*=\s*'((?:[^']|'')*)'", script, re.M)]
install = open(f"{out}/tools/chocolateyinstall.ps1", encoding="utf-8").read()
suffix = "64" if urlkey == "url64bit" else ""
if literal(install, urlkey) != [f"https://example.com/dl/{kind}.exe"]:
    problems.append(f"{urlkey}: {literal(install, urlkey)}")
if literal(install, "checksum" + suffix) != [hash] or literal(install, "checksumType" + suffix) != ["sha256"]:
    problems.append(f"checksum{suffix}: {literal(install, 'checksum' + suffix)}, not {hash}")
other = "url" if urlkey == "url64bit" else "url64bit"
if literal(install, other):
    problems.append(f"{other} given too")
if literal(install, "silentArgs") != [silent] or "validExitCodes = @(0, 3010)" not in install:
    problems.append(f"silentArgs {literal(install, 'silentArgs')} or validExitCodes")
if "Install-ChocolateyPackage @packageArgs" not in install:
    problems.append("no Install-ChocolateyPackage")
uninstall = open(f"{out}/tools/chocolateyuninstall.ps1", encoding="utf-8").read()
names = literal(uninstall, r"\$displayName")
if "Get-UninstallRegistryKey" not in uninstall or "QuietUninstallString" not in uninstall or len(names) != 1:
    problems.append("the uninstall script does not find the entry by its name")
print("; ".join(problems) if problems else f"{id}.nuspec parses; the scripts carry the hash, {urlkey}, silentArgs '{silent}', {names}")
sys.exit(1 if problems else 0)
PY
}

choco_case user "hello-obrien-co-1" url /S
choco_case admin hello-admin url64bit /S
choco_case choose hello-choose url64bit "/S /ALLUSERS"
[[ $(grep -m1 '^\$displayName = ' "$scratch/choco-user/tools/chocolateyuninstall.ps1" | cut -d' ' -f3-) == "'Hello: O''Brien & \"Co\" <#1>'" ]] \
    && pass "the uninstall script names the entry, its quote doubled" \
    || fail "the uninstall script's name: $(grep displayName "$scratch/choco-user/tools/chocolateyuninstall.ps1" | head -1)"
grep -q '<title>Hello: O&apos;Brien &amp; &quot;Co&quot; &lt;#1&gt;</title>' "$scratch/choco-user/hello-obrien-co-1.nuspec" \
    && pass "the nuspec's title escapes & < > \" '" || fail "the nuspec's title: $(grep title "$scratch/choco-user/"*.nuspec)"

# refused COMMAND CODE TEXT PACKAGE [URL]: zki COMMAND refuses with CODE, naming TEXT, and writes nothing.
refused() {
    local command=$1 code=$2 text=$3 package=$4 url=${5:-https://example.com/setup.exe} rc=0
    rm -rf "$scratch/refused"
    "$zki" "$command" "$scratch/$package.exe" --url "$url" -o "$scratch/refused" > "$scratch/out" 2>&1 || rc=$?
    if [[ $rc -eq $code ]] && grep -qF -- "$text" "$scratch/out" && [[ -z $(find "$scratch/refused" -type f 2>/dev/null) ]]; then
        pass "$command $package ${5:-}: refused with $code, \"$text\", no file written"
    else
        fail "$command $package ${5:-}: expected exit $code naming \"$text\" and no file; got $rc: $(cat "$scratch/out"); files: $(find "$scratch/refused" -type f 2>/dev/null)"
    fi
}

build bare x64 user --name Bare
build nolicense x64 user --name NoLicense --version 1.0 --company Example
refused winget 1 "no version" bare
refused winget 1 "no publisher" bare
refused choco 1 "no version" bare
refused choco 1 "no publisher" bare
refused winget 1 "no licence name, which winget requires" nolicense
refused winget 2 "must be an https:// URL" user http://example.com/setup.exe
refused choco 2 "must be an https:// URL" user ftp://example.com/setup.exe
"$zki" choco "$scratch/nolicense.exe" --url https://example.com/setup.exe -o "$scratch/choco-nolicense" > "$scratch/out" 2>&1 \
    && pass "choco takes a package without a licence name" || fail "choco without a licence name: $(cat "$scratch/out")"

# A package damaged after it was hashed is no longer what the manifest describes.
cp "$scratch/admin.exe" "$scratch/changed.exe"
flip_byte "$scratch/changed.exe" 100
"$zki" winget "$scratch/changed.exe" --url https://example.com/dl/admin.exe -o "$scratch/winget-changed" > /dev/null 2>&1 || true
[[ $(field "$scratch/winget-changed/Example.HelloAdmin.installer.yaml" InstallerSha256 0) != \
   $(field "$scratch/winget-admin/Example.HelloAdmin.installer.yaml" InstallerSha256 0) ]] \
    && pass "a changed byte changes InstallerSha256" || fail "InstallerSha256 did not follow a changed byte"

finish_checks "zki winget and zki choco: every check passed"
