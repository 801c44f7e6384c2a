#!/usr/bin/env bash
# The installed zki. `cmake --install` into a scratch prefix puts zki, its
# stubs, its manual page and the example where they belong and nothing
# else; the tree still works after it is moved: zki --version tells the version that
# CMakeLists.txt gives, man shows the page, which covers every option of
# zki --help-all, and zki package with no stub options builds a package
# around the installed stubs that zki info --test accepts and that installs
# (natively, and silently under Wine for the Windows one). The Debian
# package that CPack makes holds the same tree: extracted with dpkg -x into
# a scratch root, its zki runs and packages alike.
#
# The install carries the stubs of both Windows flavours that the build was
# configured with (ZKI_WINDOWS_X86_BUILD_DIR, ZKI_WINDOWS_X64_BUILD_DIR); the
# Windows package is made and installed for ZKI_WINDOWS_FLAVOUR, whose build
# tree is ZKI_WINDOWS_BUILD_DIR. A build configured without a Windows build
# (as the sanitizer build is) installs no Windows stubs: then zki package
# must say where it looked, and the native stubs make the packages. Without
# Wine, or without cpack, dpkg or dpkg-deb, those parts are skipped with a
# loud message; with CI=true they fail instead. On a machine that cannot
# execute the flavour's programs, everything else is checked and the script
# then ends as skipped.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

x86_default=$win x64_default=""
[[ $flavour == x64 ]] && x86_default="" x64_default=$win
win32_stubs=${ZKI_WINDOWS_X86_BUILD_DIR-$x86_default}
win64_stubs=${ZKI_WINDOWS_X64_BUILD_DIR-$x64_default}
stubs_dir=win32
[[ $flavour == x64 ]] && stubs_dir=win64
[[ -x $bin/programs/zki/zki ]] || { echo "FAIL: $bin/programs/zki/zki is not built" >&2; exit 1; }

# skip_part WHAT REASON: a loud note, or a failure with CI=true.
skip_part() {
    if [[ ${CI:-} == true ]]; then
        fail "$1: $2 (required when CI=true)"
    else
        echo "######## SKIPPED: $1: $2 ########" >&2
    fi
}

# The scratch directory doubles as the home of a Wine prefix (booted only
# when a Windows package is to be installed); it goes on exit.
wine_scratch e2e-install-layout
mkdir -p "$scratch/work" "$scratch/tmp" "$scratch/cache" "$scratch/home"
export TMPDIR=$scratch/tmp XDG_CACHE_HOME=$scratch/cache HOME=$scratch/home
hello=$src/examples/hello
export SOURCE_DATE_EPOCH=1700000000  # packages from the same stubs are the same bytes

version=$(sed -nE 's/^project\(zki VERSION ([0-9.]+).*/\1/p' "$src/CMakeLists.txt")
[[ -n $version ]] || { echo "FAIL: no project(zki VERSION ...) in $src/CMakeLists.txt" >&2; exit 1; }

# --- the install tree --------------------------------------------------------
if ! cmake --install "$bin" --prefix "$scratch/prefix" > "$scratch/install.log" 2>&1; then
    echo "FAIL: cmake --install: $(cat "$scratch/install.log")" >&2
    exit 1
fi
man_page=share/man/man1/zki.1.gz
command -v gzip >/dev/null 2>&1 || man_page=share/man/man1/zki.1
expected="bin/zki
libexec/zki/VXInstall
libexec/zki/launcher
share/doc/zki/copyright
share/zki/examples/hello/README.txt
share/zki/examples/hello/config/defaults/limits.ini
share/zki/examples/hello/config/settings.ini
share/zki/examples/hello/docs/guide.txt
share/zki/examples/hello/zki.toml
$man_page"
[[ -n $win32_stubs ]] && expected+="
share/zki/win32/VXInstall.exe
share/zki/win32/launcher.exe"
[[ -n $win64_stubs ]] && expected+="
share/zki/win64/VXInstall.exe
share/zki/win64/launcher.exe"
expected=$(LC_ALL=C sort <<<"$expected")
installed=$(cd "$scratch/prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ $installed == "$expected" ]] && pass "the install holds zki, its stubs, its manual page, its licences and the example, nothing else" \
    || fail "installed files: [$installed], expected [$expected]"
grep -q '^License: MIT' "$scratch/prefix/share/doc/zki/copyright" \
    && grep -q 'lzma-dev' "$scratch/prefix/share/doc/zki/copyright" \
    && grep -q 'BSD-3-Clause' "$scratch/prefix/share/doc/zki/copyright" \
    && pass "the copyright file names zki's licence and those of the LZMA SDK and CLI11" \
    || fail "share/doc/zki/copyright lacks a licence"
for program in bin/zki libexec/zki/launcher libexec/zki/VXInstall; do
    [[ -x $scratch/prefix/$program ]] || fail "$program is not executable"
done
for stubs in "win32:$win32_stubs" "win64:$win64_stubs"; do
    from=${stubs#*:} to=$scratch/prefix/share/zki/${stubs%%:*}
    [[ -n $from ]] || continue
    cmp -s "$from/programs/launcher/launcher.exe" "$to/launcher.exe" \
        && cmp -s "$from/programs/installer/VXInstall.exe" "$to/VXInstall.exe" \
        && pass "the ${stubs%%:*} stubs are those of $from" || fail "the ${stubs%%:*} stubs differ from those of $from"
done

# Moved elsewhere, the tree finds its own stubs.
mv "$scratch/prefix" "$scratch/moved"
prefix=$scratch/moved
zki=$prefix/bin/zki

got=$("$zki" --version 2>&1) && [[ $got == "zki $version" ]] && pass "relocated zki --version: $got" \
    || fail "zki --version: [$got], expected [zki $version]"

# The manual page: every command has its section, every option of
# --help-all is described (as troff writes it: \-\-name), and man shows it.
page=$(if [[ $man_page == *.gz ]]; then gzip -dc "$prefix/$man_page"; else cat "$prefix/$man_page"; fi)
"$zki" --help-all > "$scratch/help-all.txt"
missing=""
for command in create list test extract package info winget choco; do
    grep -q "^\.SS \"zki $command " <<<"$page" || missing+=" (section $command)"
done
for option in $(grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' "$scratch/help-all.txt" | sed 's/^[ ,]//' | sort -u); do
    grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" <<<"$page" || missing+=" $option"
done
grep -q '^\.SH EXIT STATUS' <<<"$page" && grep -q '^\.SH ENVIRONMENT' <<<"$page" \
    && grep -q 'SOURCE_DATE_EPOCH' <<<"$page" || missing+=" (exit status or environment)"
[[ -z $missing ]] && pass "the manual page covers every command and option, the exit codes and the environment" \
    || fail "the manual page lacks:$missing"
if command -v man >/dev/null 2>&1; then
    shown=$(MANWIDTH=80 man -M "$prefix/share/man" zki 2>&1 || true)
    grep -qE 'zki +- +make, +list' <<<"$shown" && grep -q 'EXIT STATUS' <<<"$shown" \
        && pass "man -M <prefix>/share/man zki shows the page" || fail "man zki: $(head -5 <<<"$shown")"
else
    skip_part "man zki" "man is not installed (the page was checked as text only)"
fi

# The native stubs: zki package --native, and the package installs here.
cd "$scratch/work"
if "$zki" package -v --native -o hello-native --name Hello --target "$scratch/native-target" -C "$hello" . \
    > package-native.txt 2>&1; then
    grep -qxF "launcher:  $prefix/libexec/zki/launcher (default, native)" package-native.txt \
        && grep -qxF "installer: $prefix/libexec/zki/VXInstall (default, native)" package-native.txt \
        && pass "zki package --native takes the installed native stubs" \
        || fail "zki package --native -v: $(cat package-native.txt)"
    set +e
    timeout 120 ./hello-native > native-run.txt 2>&1
    rc=$?
    set -e
    [[ $rc -eq 0 ]] && installed_tree_equals \
        "$hello" "$scratch/native-target" > /dev/null \
        && pass "the native package installs examples/hello" || fail "native package: exit $rc: $(cat native-run.txt)"
else
    fail "zki package --native: $(cat package-native.txt)"
fi

# The Windows stubs: zki package with no stub options at all.
windows_package() {  # ZKI OUT: a Windows package of examples/hello made by ZKI, -v output in OUT.txt
    "$1" package -v --arch "$flavour" -o "$2" --name Hello --target '%SystemDrive%\zki-install-test' -C "$hello" . > "$2.txt" 2>&1
}
if [[ -z $win ]]; then
    set +e
    windows_package "$zki" setup.exe
    rc=$?
    set -e
    [[ $rc -eq 1 ]] && grep -qF "no $flavour Windows launcher image found (looked for $prefix/share/zki/$stubs_dir/launcher.exe" setup.exe.txt \
        && [[ ! -e setup.exe ]] \
        && pass "without Windows stubs zki package says where it looked (exit 1)" \
        || fail "zki package without Windows stubs: exit $rc: $(cat setup.exe.txt)"
    # A build configured without a Windows build (the sanitizer build) has
    # nothing more to check here, with CI=true too.
    echo "######## NOTE: ZKI_WINDOWS_BUILD_DIR is empty: no Windows stubs installed or packaged ########" >&2
elif windows_package "$zki" setup.exe; then
    grep -qxF "launcher:  $prefix/share/zki/$stubs_dir/launcher.exe (default, $flavour Windows)" setup.exe.txt \
        && grep -qxF "installer: $prefix/share/zki/$stubs_dir/VXInstall.exe (default, $flavour Windows)" setup.exe.txt \
        && pass "zki package takes the installed Windows stubs" || fail "zki package -v: $(cat setup.exe.txt)"
    "$zki" info --test setup.exe > info.txt 2>&1 && pass "zki info --test accepts the Windows package" \
        || fail "zki info --test: $(cat info.txt)"
    if cannot=$(wine_cannot_execute "$flavour"); then
        echo "######## SKIPPED ($flavour): silent install under Wine: $cannot ########" >&2
        skipped=$cannot
    elif [[ -x $WINELOADER ]]; then
        wine_boot
        set +e
        timeout 120 wine setup.exe /S </dev/null > wine-run.txt 2>&1
        rc=$?
        set -e
        target=$WINEPREFIX/drive_c/zki-install-test
        [[ $rc -eq 0 ]] && pass "wine setup.exe /S exits with 0" || fail "wine setup.exe /S: exit $rc: $(cat wine-run.txt)"
        installed_tree_equals "$hello" "$target" \
            > wine-diff.txt 2>&1 && pass "the files landed in C:\\zki-install-test" \
            || fail "installed files differ: $(cat wine-diff.txt)"
    else
        skip_part "silent install under Wine" "$WINELOADER is not installed"
    fi
else
    fail "zki package with no stub options: $(cat setup.exe.txt)"
fi

# --- the Debian package ------------------------------------------------------
deb_tools=""
for tool in cpack dpkg dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || deb_tools+=" $tool"
done
if [[ -n $deb_tools ]]; then
    skip_part "the Debian package" "not installed:$deb_tools"
    finish_checks "all install layout checks passed (without the Debian package)"
    [[ -z ${skipped:-} ]] || exit "$wine_skip_code"
    exit 0
fi
if ! cpack --config "$bin/CPackConfigDeb.cmake" -B "$scratch/deb" > "$scratch/cpack.log" 2>&1; then
    echo "FAIL: cpack: $(cat "$scratch/cpack.log")" >&2
    exit 1
fi
deb=$scratch/deb/zki_${version}_$(dpkg --print-architecture).deb
if [[ -f $deb ]]; then
    pass "cpack made $(basename "$deb")"
else
    echo "FAIL: no $deb: $(ls "$scratch/deb")" >&2
    exit 1
fi
fields=$(dpkg-deb -f "$deb" Package Version)
[[ $fields == "Package: zki"$'\n'"Version: $version" ]] && pass "control: package zki, version $version" \
    || fail "control fields: $fields"
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort)
[[ $listed == "$expected" ]] && pass "the Debian package holds the install tree under /usr" \
    || fail "Debian package files: [$listed], expected [$expected]"

dpkg -x "$deb" "$scratch/root"
root_zki=$scratch/root/usr/bin/zki
got=$("$root_zki" --version 2>&1) && [[ $got == "zki $version" ]] && pass "zki --version from the extracted package" \
    || fail "extracted zki --version: [$got]"
if [[ -n $win ]]; then
    if windows_package "$root_zki" deb-setup.exe && "$root_zki" info --test deb-setup.exe > deb-info.txt 2>&1; then
        grep -qxF "launcher:  $scratch/root/usr/share/zki/$stubs_dir/launcher.exe (default, $flavour Windows)" deb-setup.exe.txt \
            && pass "the extracted zki packages with its own Windows stubs" || fail "$(cat deb-setup.exe.txt)"
        cmp -s setup.exe deb-setup.exe && pass "the same package as the installed tree's, byte for byte" \
            || fail "the packages of the install and of the Debian package differ"
    else
        fail "extracted zki package: $(cat deb-setup.exe.txt deb-info.txt 2>/dev/null)"
    fi
else
    "$root_zki" package -q --native -o deb-native -C "$hello" . > deb-native.txt 2>&1 \
        && "$root_zki" info --test deb-native > deb-info.txt 2>&1 \
        && pass "the extracted zki packages with its own native stubs" \
        || fail "extracted zki package --native: $(cat deb-native.txt deb-info.txt 2>/dev/null)"
fi

finish_checks "all install layout checks passed"
if [[ -n ${skipped:-} ]]; then
    echo "######## SKIPPED ($flavour): the rest passed, but not the install under Wine: $skipped ########" >&2
    exit "$wine_skip_code"
fi
