#!/usr/bin/env bash
# End to end under Wine: setup.exe /EXTRACT=DIR unpacks without installing.
#   1. An admin package with two components (one off by default) and a
#      prerequisite, started with /EXTRACT= into a folder that does not
#      exist yet and whose path holds letters beyond ASCII: exit 0, every
#      component's file equal to its source, the prerequisite's program
#      not there, no uninstall.exe, nothing under the Uninstall keys, no
#      install record, the prerequisite not run.
#   2. The same package with one byte of archive 2 changed: exit 1, the log
#      names the package and the damaged entry, and neither the new folder
#      nor anything in a folder that was there already is left.
# Runs for the Windows flavour ZKI_WINDOWS_FLAVOUR of ZKI_WINDOWS_BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "setup.exe /EXTRACT= under Wine"
record=$win/tests/programs/RecordRun.exe
require_built "$zki" "$launcher" "$installer" "$record"

wine_scratch e2e-extract-wine
wine_boot
drive_c=$WINEPREFIX/drive_c
payload=$scratch/payload
mkdir -p "$payload/bin" "$payload/docs/Übersicht" "$payload/redist"
printf 'Unpack: read me\r\n' > "$payload/readme.txt"
cp "$record" "$payload/bin/unpack.exe"
printf 'guide \xe6\x97\xa5\xe6\x9c\xac\r\n' > "$payload/docs/Übersicht/guide.txt"
head -c 20000 /dev/urandom > "$payload/docs/zz-data.bin"
cp "$record" "$payload/redist/runtime-setup.exe"

cat > "$scratch/zki.toml" <<'TOML'
name = "Unpack"
id = "com.example.unpack"
version = "1.0"
company = "Example Ltd"
privileges = "admin"
target = '%SystemDrive%\Unpack'
directory = "payload"
files = ["."]
output = "dist/unpack.exe"

[[components]]
name = "core"
files = ['readme.txt', 'bin']
required = true

[[components]]
name = "docs"
files = ['docs']
default = false

[[prerequisites]]
description = "Unpack runtime"
file = 'redist\runtime-setup.exe'
arguments = 'C:\prerequisite.txt --exit 0'
TOML
(cd "$scratch" && "$zki" package -q --arch "$flavour" --launcher "$launcher" --installer "$installer" \
    --config zki.toml) || { echo "FAIL: zki package" >&2; exit 1; }
dist=$scratch/dist

# uninstall_entries: what the Uninstall keys hold of the package.
uninstall_entries() {
    local key
    for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
        'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
        wine reg query "$key" /s 2>/dev/null | tr -d '\r' | grep -i 'unpack' || true
    done
}

# 1. The files of every component, and nothing else.
folder='C:\Entpackt Ünï 日本\Unpack 1.0'
unpacked="$drive_c/Entpackt Ünï 日本/Unpack 1.0"
wine_run "$dist" "$scratch/extract" "$dist/unpack.exe" /S "/EXTRACT=$folder" '/LOG=C:\extract.log'
[[ $rc -eq 0 ]] && pass "/EXTRACT= exits with 0" \
    || fail "extract: exit $rc: $(cat "$scratch/extract.err"; tr -d '\r' < "$drive_c/extract.log" 2>/dev/null)"
if diff -r --exclude=redist "$payload" "$unpacked" > "$scratch/diff" 2>&1; then
    pass "every component's files extracted byte for byte, in their folders"
else
    fail "extracted files differ: $(cat "$scratch/diff")"
fi
[[ ! -e $unpacked/redist ]] && pass "the prerequisite's program is not extracted" \
    || fail "the prerequisite's program was extracted"
[[ ! -e $unpacked/uninstall.exe ]] && pass "no uninstaller" || fail "uninstall.exe was written"
[[ ! -e $drive_c/prerequisite.txt ]] && pass "the prerequisite did not run" || fail "the prerequisite ran"
entries=$(uninstall_entries)
[[ -z $entries ]] && pass "nothing registered under the Uninstall keys" || fail "registered: $entries"
[[ -z $(find "$drive_c" -name location.ini 2>/dev/null) ]] && pass "no install record" \
    || fail "an install record: $(find "$drive_c" -name location.ini)"
[[ ! -e $drive_c/Unpack ]] && pass "nothing in the package's install folder" || fail "C:\\Unpack was made"
grep -q 'extracted docs\\Übersicht\\guide.txt' <(tr -d '\r' < "$drive_c/extract.log") \
    && pass "the log names the files extracted" || fail "log: $(tr -d '\r' < "$drive_c/extract.log")"

# 2. One byte of archive 2 changed, in the last entry's data.
cp "$dist/unpack.exe" "$dist/damaged.exe"
flip_byte "$dist/damaged.exe" $(($(stat -c %s "$dist/damaged.exe") - 2000))
mkdir -p "$drive_c/Kept"
printf 'the user'"'"'s\r\n' > "$drive_c/Kept/readme.txt"
# tree_listing: every name under C:\Kept and C:\Damaged, files with their sums.
tree_listing() {
    (cd "$drive_c" && find Kept Damaged 2>/dev/null | LC_ALL=C sort | while IFS= read -r name; do
        [[ -f $name ]] && echo "$name $(sha256sum < "$name")" || echo "$name"
    done) || true  # C:\Damaged is missing
}
for target in 'C:\Kept' 'C:\Damaged\New'; do
    before=$(tree_listing)
    wine_run "$dist" "$scratch/damaged" "$dist/damaged.exe" /S "/EXTRACT=$target" '/LOG=C:\damaged.log'
    [[ $rc -eq 1 ]] && pass "a damaged payload into $target exits with 1" || fail "damaged into $target: exit $rc"
    log=$(tr -d '\r' < "$drive_c/damaged.log" 2>/dev/null || true)
    # Archive 2 is solid: the entry named is the first of the damaged block.
    grep -q 'damaged.exe: nothing was extracted' <<<"$log" \
        && grep -qE '^  (readme\.txt|bin\\unpack\.exe|docs\\[^:]*): ' <<<"$log" \
        && pass "its message names the package and the entry" || fail "log of the damaged payload: $log"
    after=$(tree_listing)
    [[ $after == "$before" ]] && pass "$target is as it was" \
        || fail "$target changed: $(diff <(echo "$before") <(echo "$after"))"
    rm -f "$drive_c/damaged.log"
done

finish_checks "all checks of setup.exe /EXTRACT= passed under Wine"
