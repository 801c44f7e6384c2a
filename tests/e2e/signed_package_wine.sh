#!/usr/bin/env bash
# End to end under Wine: a signed Windows package. zki (native) packages
# examples/hello with the Windows launcher and the Windows VXInstall; a
# throw-away self-signed certificate made here signs it with osslsigncode,
# which then verifies the signature. zki and the Windows zki.exe read the
# signed package, zki info shows the signature, and the package installs
# every file in a fresh Wine prefix. Then one byte inside archive 2 of the
# signed package changes: the signature no longer verifies and the installer
# refuses the package with nothing written. Last, a package built with
# --sign-command: it, the installer program in its archive 1 and the
# uninstall.exe an install leaves all verify.
# Needs Wine, the Windows build tree (ZKI_WINDOWS_BUILD_DIR), openssl and
# osslsigncode. With CI=true anything missing is a failure; elsewhere the
# test is skipped with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "signed packages under Wine"
for tool in openssl osslsigncode; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [[ ${CI:-} == true ]]; then
        echo "FAIL: $tool is not installed (required when CI=true)" >&2
        exit 1
    fi
    echo "######## SKIPPED: signed packages under Wine: $tool is not installed ########" >&2
    exit 0
done

zki_exe=$win/programs/zki/zki.exe
require_built "$zki" "$launcher" "$installer" "$zki_exe"

wine_scratch e2e-signed-package-wine
dist=$scratch/dist
keys=$scratch/keys
mkdir -p "$dist" "$keys"

# windows_path FILE: FILE as Wine's Z: drive shows it.
windows_path() { echo "Z:$(sed 's|/|\\|g' <<<"$1")"; }

# le32 FILE OFFSET: the unsigned 32-bit little-endian value at OFFSET.
le32() { od -An -tu4 --endian=little -j "$2" -N4 "$1" | tr -d ' '; }

"$zki" package -q --arch "$flavour" -o "$dist/hello-setup.exe" --launcher "$launcher" --installer "$installer" \
    --name Hello --target '%SystemDrive%\zki-e2e\Signed' -C "$src/examples/hello" .
unsigned=$dist/hello-setup.exe
signed=$dist/hello-setup-signed.exe

# 1. A throw-away certificate, its .pfx, and the signature.
if openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 2 \
        -subj "/CN=zki end-to-end test signer" >"$scratch/openssl.log" 2>&1 \
    && openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/cert.pfx" \
        -passout pass:e2e-only >>"$scratch/openssl.log" 2>&1; then
    pass "a self-signed certificate and its .pfx made"
else
    fail "openssl could not make the certificate: $(cat "$scratch/openssl.log")"
    finish_checks ""
fi
if osslsigncode sign -pkcs12 "$keys/cert.pfx" -pass e2e-only -n Hello -in "$unsigned" -out "$signed" \
        >"$scratch/sign.log" 2>&1; then
    pass "osslsigncode signs the package"
else
    fail "osslsigncode sign: $(cat "$scratch/sign.log")"
    finish_checks ""
fi
osslsigncode verify -CAfile "$keys/cert.pem" -in "$signed" >"$scratch/verify.log" 2>&1 \
    && pass "osslsigncode verifies the signed package" || fail "osslsigncode verify: $(cat "$scratch/verify.log")"

# 2. zki reads the signed package and names the certificate table that the
# security directory gives: entry 4 at e_lfanew + 24 + 128 in a PE32 image,
# + 144 in a PE32+ one (its optional header's fields before the directories
# are 16 bytes longer).
directories=96
[[ $flavour == x64 ]] && directories=112
security=$(($(le32 "$signed" 60) + 24 + directories + 32))
table_offset=$(le32 "$signed" "$security")
table_size=$(le32 "$signed" $((security + 4)))
[[ $((table_offset + table_size)) -eq $(stat -c %s "$signed") && $table_offset -ge $(stat -c %s "$unsigned") ]] \
    && pass "the certificate table ($table_size bytes at $table_offset) ends the signed file" \
    || fail "security directory: $table_size bytes at $table_offset in a file of $(stat -c %s "$signed") bytes"
set +e
"$zki" info --test "$signed" >"$scratch/info.txt" 2>&1
rc=$?
set -e
[[ $rc -eq 0 ]] && pass "zki info --test accepts the signed package" || fail "zki info --test exit code $rc: $(cat "$scratch/info.txt")"
grep -qx "  signature: Authenticode, $table_size bytes (not verified here)" "$scratch/info.txt" \
    && pass "zki info shows the signature" || fail "no signature line in: $(cat "$scratch/info.txt")"
"$zki" info "$unsigned" | grep -qx '  signature: none' \
    && pass "zki info shows no signature for the unsigned package" || fail "zki info on the unsigned package"

wine_boot
drive_c=$WINEPREFIX/drive_c
target=$drive_c/zki-e2e/Signed

wine_run "$dist" "$scratch/zki-test" "$zki_exe" test -q "$(windows_path "$signed")"
[[ $rc -eq 0 ]] && pass "zki.exe tests the signed package" || fail "zki.exe test exit code $rc: $(cat "$scratch/zki-test.err")"

# 3. The signed package installs every file. The launcher's own exit code is
# not checked here; the files tell whether the install succeeded.
wine_run "$dist" "$scratch/run1" "$signed"
[[ $rc -ne 124 ]] && pass "the signed package ran to its end" || fail "the signed package hung"
if installed_tree_equals "$src/examples/hello" "$target" >"$scratch/diff" 2>&1; then
    pass "every file installed byte for byte from the signed package"
else
    fail "installed files differ: $(cat "$scratch/diff")"
fi

# 4. One byte inside archive 2 changes (inside its last entry's data).
damaged=$dist/damaged-setup.exe
cp "$signed" "$damaged"
n2_line=$(grep 'archive 2 size N2' "$scratch/info.txt")
n2=$(sed -E 's/.*N2 +([0-9]+) .*/\1/' <<<"$n2_line")
a2=$(sed -E 's/.*at offset ([0-9]+)\)/\1/' <<<"$n2_line")
flip_byte "$damaged" $((a2 + n2 - 20))
rm -rf "$target"
if osslsigncode verify -CAfile "$keys/cert.pem" -in "$damaged" >"$scratch/verify2.log" 2>&1; then
    fail "osslsigncode verifies the damaged package"
else
    pass "osslsigncode refuses the damaged package's signature"
fi

# 4a. VXInstall.exe itself, started with the launcher's switches.
"$zki" info "$damaged" >"$scratch/info2.txt"
n1_line=$(grep 'archive 1 size N1' "$scratch/info2.txt")
n1=$(sed -E 's/.*N1 +([0-9]+) .*/\1/' <<<"$n1_line")
a1=$(sed -E 's/.*at offset ([0-9]+)\)/\1/' <<<"$n1_line")
dd if="$damaged" of="$dist/ZKIdata.tmp" bs=1M iflag=skip_bytes,count_bytes skip="$a1" count="$n1" status=none
cp "$installer" "$dist/VXInstall.exe"
wine_run "$dist" "$scratch/run2" "$dist/VXInstall.exe" "/SOURCE=$(windows_path "$damaged")" \
    "/DATA=$(windows_path "$dist/ZKIdata.tmp")"
[[ $rc -ne 0 && $rc -ne 124 ]] && pass "VXInstall.exe exits with $rc on the damaged signed package" \
    || fail "VXInstall.exe exit code $rc on the damaged signed package"
[[ ! -e $target ]] && pass "VXInstall.exe installed nothing" || fail "files written: $(find "$target")"

# 4b. Through the launcher.
wine_run "$dist" "$scratch/run3" "$damaged"
[[ $rc -ne 124 ]] && pass "the damaged package ran to its end" || fail "the damaged package hung"
[[ ! -e $target ]] && pass "the damaged signed package installed nothing" || fail "files written: $(find "$target")"

# 5. zki package --sign-command signs the installer program before it goes
# into archive 1 and the finished package: both verify, and so does the
# uninstaller that an install leaves. osslsigncode writes a new file, so a
# short wrapper signs in place as the command must.
printf '#!/bin/sh\nosslsigncode sign -pkcs12 "%s" -pass e2e-only -n Hello -in "$1" -out "$1.signed" && mv "$1.signed" "$1"\n' \
    "$keys/cert.pfx" >"$keys/sign-in-place"
chmod +x "$keys/sign-in-place"
built=$dist/built-signed.exe
if "$zki" package -q --arch "$flavour" -o "$built" --launcher "$launcher" --installer "$installer" \
        --name Hello --id e2e.built --target '%SystemDrive%\zki-e2e\Built' --sign-command "$keys/sign-in-place {file}" \
        -C "$src/examples/hello" . >"$scratch/package-signed.log" 2>&1; then
    pass "zki package --sign-command builds the package"
else
    fail "zki package --sign-command: $(cat "$scratch/package-signed.log")"
fi
osslsigncode verify -CAfile "$keys/cert.pem" -in "$built" >"$scratch/verify3.log" 2>&1 \
    && pass "the package signed by --sign-command verifies" || fail "osslsigncode verify: $(cat "$scratch/verify3.log")"
"$zki" info "$built" >"$scratch/info3.txt"
n1_line=$(grep 'archive 1 size N1' "$scratch/info3.txt")
n1=$(sed -E 's/.*N1 +([0-9]+) .*/\1/' <<<"$n1_line")
a1=$(sed -E 's/.*at offset ([0-9]+)\)/\1/' <<<"$n1_line")
dd if="$built" of="$scratch/archive1.lzh" bs=1M iflag=skip_bytes,count_bytes skip="$a1" count="$n1" status=none
mkdir -p "$scratch/archive1"
"$zki" extract -q -C "$scratch/archive1" "$scratch/archive1.lzh"
osslsigncode verify -CAfile "$keys/cert.pem" -in "$scratch/archive1/Installer/VXInstall.exe" \
    >"$scratch/verify4.log" 2>&1 \
    && pass "the installer program in archive 1 verifies" || fail "archive 1's installer: $(cat "$scratch/verify4.log")"
wine_run "$dist" "$scratch/run4" "$built" /S
[[ $rc -eq 0 ]] && pass "the package built with --sign-command installs" || fail "install exit code $rc"
osslsigncode verify -CAfile "$keys/cert.pem" -in "$drive_c/zki-e2e/Built/uninstall.exe" >"$scratch/verify5.log" 2>&1 \
    && pass "the installed uninstall.exe verifies" || fail "uninstall.exe: $(cat "$scratch/verify5.log")"

finish_checks "all signed package checks passed under Wine"
