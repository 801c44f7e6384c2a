#!/usr/bin/env bash
# End to end under Wine: a branded Windows package. ImageMagick and icoutils
# make an icon of three images (16 and 32 pixel bitmaps, a 256 pixel PNG);
# zki (native) packages examples/hello with the Windows launcher and
# VXInstall, that icon and version information. Then tools that no one here
# wrote look at the package: peres (pev) lists its resources, wrestool
# (icoutils) extracts its icon group, whose images must be the input's, and
# under Wine a small Windows program (tests/programs/BrandingProbe.cpp)
# asks Windows' own GetFileVersionInfoW, VerQueryValueW, ExtractIconExW and
# MapFileAndCheckSumW what they find: the product, the version, the icon
# count and the image's checksum must be what was asked for. The launcher
# itself shows its default icon and the project's version. The package
# installs silently with the version and publisher registered, signs and
# verifies with osslsigncode, and the signed package installs too. A
# malformed icon file and a bad version are refused with their messages.
# Needs Wine, the Windows build tree (ZKI_WINDOWS_BUILD_DIR), pev, icoutils,
# ImageMagick, openssl and osslsigncode. With CI=true anything missing is a
# failure; elsewhere the test is skipped with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "branded packages under Wine"
require_tools "branded packages under Wine" peres wrestool icotool convert openssl osslsigncode

probe=$win/tests/programs/BrandingProbe.exe
require_built "$zki" "$launcher" "$installer" "$probe"
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
[[ -n $project_version ]] || { echo "FAIL: no CMAKE_PROJECT_VERSION in $win/CMakeCache.txt" >&2; exit 1; }

wine_scratch e2e-branded-package-wine
dist=$scratch/dist
mkdir -p "$dist" "$scratch/icon" "$scratch/in" "$scratch/out"

# windows_path FILE: FILE as Wine's Z: drive shows it.
windows_path() { echo "Z:$(sed 's|/|\\|g' <<<"$1")"; }

# probe FILE: what Windows finds of FILE's branding, into $scratch/probe.txt.
probe() {
    wine_run "$dist" "$scratch/probe.raw" "$probe" "$(windows_path "$1")"
    tr -d '\r' <"$scratch/probe.raw" >"$scratch/probe.txt"
    [[ $rc -eq 0 ]] || fail "BrandingProbe exit code $rc on $1: $(cat "$scratch/probe.raw.err")"
}

# expect_line LABEL LINE: the probe printed LINE.
expect_line() {
    grep -qxF -- "$2" "$scratch/probe.txt" && pass "$1: $2" \
        || fail "$1: no line \"$2\" in: $(tr '\n' '|' <"$scratch/probe.txt")"
}

# 1. An icon of three images: two bitmaps and a 256 pixel PNG.
convert -size 16x16 gradient:'#d04020-#2040d0' "png32:$scratch/icon/16.png"
convert -size 32x32 radial-gradient:'#f0e020-#108020' "png32:$scratch/icon/32.png"
convert -size 256x256 gradient:'#20a0f0-#f020a0' -fill white -draw 'rectangle 64,64 191,191' \
    "png32:$scratch/icon/256.png"
icotool -c -o "$scratch/app.ico" "$scratch/icon/16.png" "$scratch/icon/32.png" --raw="$scratch/icon/256.png"
images=$(icotool -l "$scratch/app.ico" | grep -c -- --icon)
[[ $images -eq 3 ]] && pass "icotool made an icon of 3 images" || fail "the icon has $images images"

# 2. The branded package.
package=$dist/hello-setup.exe
product='Hello Zoë'
if "$zki" package -q --arch "$flavour" -o "$package" --launcher "$launcher" --installer "$installer" \
        --name Hello --target '%SystemDrive%\zki-e2e\Branded' --icon "$scratch/app.ico" --version 2.5.1 \
        --product "$product" --company 'Example Ltd' --description 'Hello installer' \
        --copyright '(c) 2024 Example Ltd' -C "$src/examples/hello" . >"$scratch/zki.log" 2>&1; then
    pass "zki package makes the branded package"
else
    fail "zki package: $(cat "$scratch/zki.log")"
    finish_checks ""
fi
"$zki" info --test "$package" >"$scratch/info.txt" 2>&1 \
    && pass "the branded package tests clean" || fail "zki info --test: $(cat "$scratch/info.txt")"
P=$(sed -n 's/^  payload offset P *//p' "$scratch/info.txt")
marker=$(sed -n 's/^  marker at offset *//p' "$scratch/info.txt")
count=$(head -c "$P" "$package" | grep -a -o ZKI_SIZE | wc -l)
[[ $count -eq 1 ]] && pass "the marker text once in the branded image ($P bytes)" || fail "marker text $count times"

# 3. pev lists the resources: three icons, one group, the version, the manifest.
peres -l "$package" 2>/dev/null | grep -v '^DEBUG' >"$scratch/peres.txt" || true
for want in "RT_ICON 3" "RT_GROUP_ICON 1" "RT_VERSION 1" "RT_MANIFEST 1"; do
    read -r type n <<<"$want"
    got=$(grep -c "^$type " "$scratch/peres.txt" || true)
    [[ $got -eq $n ]] && pass "peres lists $n $type" || fail "peres lists $got $type: $(cat "$scratch/peres.txt")"
done

# 4. wrestool extracts the icon group; its images are the input's. icotool
# takes both files apart the same way; each image must come out the same.
wrestool -x -t14 -o "$scratch/extracted.ico" "$package" 2>"$scratch/wrestool.err" || true
if [[ -s $scratch/extracted.ico ]]; then
    cmp -s -n "$(stat -c %s "$scratch/app.ico")" "$scratch/app.ico" "$scratch/extracted.ico" \
        && pass "wrestool's icon file starts with the input's bytes" || fail "wrestool's icon file differs from the input"
    icotool -x -o "$scratch/in" "$scratch/app.ico"
    icotool -x -o "$scratch/out" "$scratch/extracted.ico"
    same=0
    for image in "$scratch/in"/*.png; do
        cmp -s "$image" "$scratch/out/$(basename "$image" | sed 's/^app/extracted/')" && same=$((same + 1))
    done
    [[ $same -eq 3 && $(ls "$scratch/out" | wc -l) -eq 3 ]] && pass "the 3 extracted images are the input's" \
        || fail "$same of 3 images match: $(ls "$scratch/in" "$scratch/out")"
else
    fail "wrestool extracted no icon group: $(cat "$scratch/wrestool.err")"
fi
wrestool -x --raw -t24 -n 1 "$package" >"$scratch/package-manifest.xml" 2>/dev/null || true
wrestool -x --raw -t24 -n 1 "$launcher" >"$scratch/launcher-manifest.xml"
[[ -s $scratch/package-manifest.xml ]] && cmp -s "$scratch/package-manifest.xml" "$scratch/launcher-manifest.xml" \
    && pass "the launcher's application manifest comes through unchanged" || fail "the package's manifest differs"

wine_boot

# 5. What Windows finds in the branded package.
probe "$package"
expect_line "package" "file-version: 2.5.1.0"
expect_line "package" "product-version: 2.5.1.0"
expect_line "package" "translation: 0409 04b0"
expect_line "package" "string ProductName: $product"
expect_line "package" "string CompanyName: Example Ltd"
expect_line "package" "string FileDescription: Hello installer"
expect_line "package" "string LegalCopyright: (c) 2024 Example Ltd"
expect_line "package" "string FileVersion: 2.5.1.0"
expect_line "package" "string ProductVersion: 2.5.1.0"
expect_line "package" "string OriginalFilename: hello-setup.exe"
expect_line "package" "icon-groups: 1"
expect_line "package" "icon-images: 3"
expect_line "package" "large-icon: 32x32"
expect_line "package" "small-icon: 16x16"

# 6. The launcher on its own: the default icon (four images) and the
# project's version.
probe "$launcher"
expect_line "launcher" "file-version: $project_version.0"
expect_line "launcher" "string ProductName: zki self-extracting package"
expect_line "launcher" "string FileVersion: $project_version.0"
expect_line "launcher" "icon-groups: 1"
expect_line "launcher" "icon-images: 4"
read -r _ header computed < <(grep '^checksum:' "$scratch/probe.txt")
[[ -n $header && $header == "$computed" ]] && pass "the launcher's checksum ($header) is what Windows computes" \
    || fail "the launcher's checksum: header $header, computed $computed"

# 7. The branded image's checksum: the package's first P bytes with the
# marker's value back to XXXX, as zki wrote the image before the payload.
image=$dist/branded-image.exe
head -c "$P" "$package" >"$image"
printf XXXX | dd of="$image" bs=1 seek=$((marker + 8)) conv=notrunc status=none
probe "$image"
read -r _ header computed < <(grep '^checksum:' "$scratch/probe.txt")
[[ -n $header && $header == "$computed" ]] && pass "the branded image's checksum ($header) is what Windows computes" \
    || fail "the branded image's checksum: header $header, computed $computed"

# 8. It installs silently, and registers its version and publisher.
drive_c=$WINEPREFIX/drive_c
target=$drive_c/zki-e2e/Branded
wine_run "$dist" "$scratch/install" "$package" /S
[[ $rc -eq 0 ]] && pass "the branded package installs silently (exit 0)" \
    || fail "the branded package exit code $rc: $(cat "$scratch/install.err")"
if installed_tree_equals \
        "$src/examples/hello" "$target" >"$scratch/diff" 2>&1; then
    pass "every file installed byte for byte"
else
    fail "installed files differ: $(cat "$scratch/diff")"
fi
(cd "$dist" && timeout 60 wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hello') \
    2>/dev/null | tr -d '\r' >"$scratch/reg.txt" || true
grep -qE '^ +DisplayVersion +REG_SZ +2\.5\.1$' "$scratch/reg.txt" && pass "registered DisplayVersion 2.5.1, as written" \
    || fail "no DisplayVersion 2.5.1 in: $(cat "$scratch/reg.txt")"
grep -qE '^ +Publisher +REG_SZ +Example Ltd$' "$scratch/reg.txt" && pass "registered Publisher Example Ltd" \
    || fail "no Publisher in: $(cat "$scratch/reg.txt")"

# 9. It signs and verifies, and the signed package installs.
keys=$scratch/keys
mkdir -p "$keys"
signed=$dist/hello-setup-signed.exe
if openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 2 \
        -subj "/CN=zki end-to-end test signer" >"$scratch/openssl.log" 2>&1 \
    && openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/cert.pfx" \
        -passout pass:e2e-only >>"$scratch/openssl.log" 2>&1 \
    && osslsigncode sign -pkcs12 "$keys/cert.pfx" -pass e2e-only -n Hello -in "$package" -out "$signed" \
        >"$scratch/sign.log" 2>&1; then
    pass "osslsigncode signs the branded package"
    osslsigncode verify -CAfile "$keys/cert.pem" -in "$signed" >"$scratch/verify.log" 2>&1 \
        && pass "osslsigncode verifies the signed branded package" || fail "osslsigncode verify: $(cat "$scratch/verify.log")"
    probe "$signed"
    expect_line "signed package" "string ProductName: $product"
    expect_line "signed package" "icon-images: 3"
    wine_run "$dist" "$scratch/install-signed" "$signed" /S '/D=C:\zki-e2e\Signed'
    [[ $rc -eq 0 && -f $drive_c/zki-e2e/Signed/README.txt ]] && pass "the signed branded package installs (exit 0)" \
        || fail "the signed branded package: exit code $rc, $(ls "$drive_c/zki-e2e" 2>&1)"
else
    fail "signing: $(cat "$scratch/openssl.log" "$scratch/sign.log" 2>/dev/null)"
fi

# 10. Refusals: an icon file whose second image runs past its end, a
# version of five parts.
head -c 1000 "$scratch/app.ico" >"$scratch/cut.ico"
set +e
"$zki" package -q --arch "$flavour" -o "$dist/cut-setup.exe" --launcher "$launcher" --installer "$installer" \
    --icon "$scratch/cut.ico" -C "$src/examples/hello" . >"$scratch/cut.log" 2>&1
rc=$?
set -e
[[ $rc -eq 1 ]] && grep -q "cut.ico: image [0-9] of 3 .* runs past the file's end" "$scratch/cut.log" \
    && pass "a cut icon file is refused naming it: $(cat "$scratch/cut.log")" \
    || fail "cut icon file: exit code $rc, $(cat "$scratch/cut.log")"
set +e
"$zki" package -q --arch "$flavour" -o "$dist/bad-setup.exe" --launcher "$launcher" --installer "$installer" \
    --version 1.2.3.4.5 -C "$src/examples/hello" . >"$scratch/bad.log" 2>&1
rc=$?
set -e
[[ $rc -eq 2 ]] && grep -q -- '--version: The version "1.2.3.4.5" has more than 4 parts' "$scratch/bad.log" \
    && pass "a five-part version is a usage error" || fail "five-part version: exit code $rc, $(cat "$scratch/bad.log")"
[[ ! -e $dist/cut-setup.exe && ! -e $dist/bad-setup.exe ]] && pass "no package written for either" \
    || fail "a refused package was written"

finish_checks "all branded package checks passed under Wine"
