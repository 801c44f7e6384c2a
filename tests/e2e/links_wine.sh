#!/usr/bin/env bash
# End to end under Wine: the Windows file system calls on links. Wine 8
# makes neither junctions nor Windows symbolic links ("mklink /J" prints
# "Failed to open" and exits 0, CreateSymbolicLinkW reports success and
# makes nothing, FSCTL_SET_REPARSE_POINT is not supported), so the links
# here are Unix symbolic links to directories, which Wine shows as reparse
# points without a tag. (A Unix symbolic link to a file Wine shows as the
# file itself; nothing can tell it from one.)
#   1. LinkProbe (tests/programs/LinkProbe.cpp): PathKindOf calls such a
#      link a link; IsDirectoryPath, FileSizeOf and ResolvedPath follow it.
#   2. RemovePath keeps it, with a reason: Wine's own calls would remove
#      what it names (the files of a directory, or the directory when it is
#      empty) and leave the link.
#   3. zki.exe extract refuses an entry whose directory is a link that
#      leads out of the target, and writes nothing there; a link that stays
#      inside is written through.
#   4. The installer refuses a target that is a link, and one where a
#      payload file would go through a link, writing nothing where the link
#      leads.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "links under Wine"

probe=$win/tests/programs/LinkProbe.exe
zki_exe=$win/programs/zki/zki.exe
require_built "$zki" "$probe" "$zki_exe" "$launcher" "$installer"

wine_scratch e2e-links-wine
wine_boot

# windows_path PATH: the Unix path as a Windows program names it (drive Z:).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

t=$scratch/t
mkdir -p "$t/real/sub" "$t/empty"
printf 'kept\n' > "$t/real/sub/kept.txt"
printf '12345' > "$t/file.txt"
ln -s real "$t/dlink"
ln -s empty "$t/elink"
T=$(windows_path "$t")

# 1. What the calls report.
wine_run "$scratch" "$scratch/probe" "$probe" "$T\\real" "$T\\dlink" "$T\\dlink\\sub" "$T\\dlink\\not\\yet" "$T\\file.txt"
[[ $rc -eq 0 ]] || fail "LinkProbe exit code $rc: $(cat "$scratch/probe.err")"
tr -d '\r' < "$scratch/probe" > "$scratch/probe.txt"
expect_line() {
    grep -qxF -- "$2" "$scratch/probe.txt" && pass "$1" || fail "$1: no line [$2] in: $(cat "$scratch/probe.txt")"
}
expect_line "a directory is a directory" "$T\\real: directory directory=1 size=-1 resolved=$T\\real"
expect_line "a link to a directory is a link, followed by IsDirectoryPath and ResolvedPath" \
    "$T\\dlink: link directory=1 size=-1 resolved=$T\\real"
expect_line "a directory reached through a link is a directory" \
    "$T\\dlink\\sub: directory directory=1 size=-1 resolved=$T\\real\\sub"
expect_line "ResolvedPath resolves the part that exists and keeps the rest" \
    "$T\\dlink\\not\\yet: missing directory=0 size=-1 resolved=$T\\real\\not\\yet"
expect_line "a file is a file" "$T\\file.txt: file directory=0 size=5 resolved=$T\\file.txt"

# 2. Removal keeps the link and what it names.
for link in dlink elink; do
    wine_run "$scratch" "$scratch/remove-$link" "$probe" --remove "$T\\$link"
    out=$(tr -d '\r' < "$scratch/remove-$link")
    [[ $rc -eq 1 && $out == "kept: "* ]] && pass "RemovePath keeps the link $link ($out)" \
        || fail "RemovePath on $link: exit code $rc, [$out] $(cat "$scratch/remove-$link.err")"
    [[ -L $t/$link ]] || fail "the link $link is gone"
done
[[ -f $t/real/sub/kept.txt && -d $t/empty ]] && pass "what the links name survives" \
    || fail "what the links name was removed: $(find "$t")"

# 3. Extraction does not write through a link that leads out of the target.
mkdir -p "$scratch/payload/sub"
printf 'payload\n' > "$scratch/payload/sub/entry.txt"
"$zki" create -q -C "$scratch/payload" "$scratch/links.zki" .
mkdir -p "$scratch/outside" "$scratch/out-target" "$scratch/in-target/real"
ln -s ../outside "$scratch/out-target/sub"
ln -s real "$scratch/in-target/sub"
archive=$(windows_path "$scratch/links.zki")

wine_run "$scratch" "$scratch/extract-out" "$zki_exe" extract -q -C "$(windows_path "$scratch/out-target")" "$archive"
if [[ $rc -ne 0 ]] && grep -q "through the symbolic link" "$scratch/extract-out.err"; then
    pass "zki.exe refuses an entry under a link that leads out of the target"
else
    fail "zki.exe extract through a link out of the target: exit code $rc: $(cat "$scratch/extract-out.err")"
fi
[[ -z $(ls -A "$scratch/outside") ]] && pass "nothing was written where the link leads" \
    || fail "written outside the target: $(ls -A "$scratch/outside")"

wine_run "$scratch" "$scratch/extract-in" "$zki_exe" extract -q -C "$(windows_path "$scratch/in-target")" "$archive"
[[ $rc -eq 0 ]] && cmp -s "$scratch/payload/sub/entry.txt" "$scratch/in-target/real/entry.txt" \
    && pass "zki.exe writes through a link that stays inside the target" \
    || fail "zki.exe extract through a link inside the target: exit code $rc: $(cat "$scratch/extract-in.err")"

# 4. The installer (a package for the user's own rights, so that only the
# links decide) follows no link.
drive_c=$WINEPREFIX/drive_c
mkdir -p "$scratch/dist"
"$zki" package -q --arch "$flavour" --privileges user -o "$scratch/dist/setup.exe" --launcher "$launcher" \
    --installer "$installer" --name 'Linked' -C "$src/examples/hello" .
mkdir -p "$drive_c/elsewhere" "$drive_c/app" "$drive_c/outside"
ln -s elsewhere "$drive_c/linked"
ln -s ../outside "$drive_c/app/docs"  # examples/hello has files under docs
# install_refused NAME WHAT TARGET LINK LEADS_TO: setup.exe /S into TARGET
# (a Windows path) exits 1, its log (C:\NAME.log) names LINK as a link, and
# LEADS_TO stays empty.
install_refused() {
    wine_run "$scratch/dist" "$scratch/$1" "$scratch/dist/setup.exe" /S "/LOG=C:\\$1.log" "/D=$3"
    local log=$drive_c/$1.log
    if [[ $rc -eq 1 ]] && grep -qF "$4" "$log" && grep -q "is a link" "$log"; then
        pass "$2: the installer refuses it (exit code 1)"
    else
        fail "$2: exit code $rc, log: $(cat "$log" 2>/dev/null) $(cat "$scratch/$1.err")"
    fi
    [[ -z $(ls -A "$5") ]] && pass "$2: nothing was written where the link leads" \
        || fail "$2: written through the link: $(ls -A "$5")"
}
install_refused to-link "a target that is a link" 'C:\linked' 'C:\linked' "$drive_c/elsewhere"
install_refused inner-link "a link inside the target" 'C:\app' 'docs' "$drive_c/outside"

finish_checks "all checks of links passed under Wine"
