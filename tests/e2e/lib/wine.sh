# Wine set-up for the end-to-end scripts that run Windows programs, sourced
# by each of them. Every such script runs once per Windows flavour:
#
#   ZKI_WINDOWS_FLAVOUR    x86 (the default) or x64
#   ZKI_WINDOWS_BUILD_DIR  that flavour's Windows build tree
#
# x86 programs run under Wine's 32-bit loader in a 32-bit prefix, x64
# programs under wine64 in a 64-bit prefix. Some machines cannot execute
# 32-bit programs at all (the kernel refuses the loader with "Exec format
# error"): there the x86 scripts end as skipped (exit $wine_skip_code, which
# CTest reports as skipped) with the reason, never as passed.

flavour=${ZKI_WINDOWS_FLAVOUR:-x86}
wine_skip_code=77

# wine_loader FLAVOUR: the Wine loader that runs FLAVOUR's programs.
wine_loader() {
    case $1 in
        x86) echo /usr/lib/wine/wine ;;
        x64) echo /usr/lib/wine/wine64 ;;
        *) echo "FAIL: unknown Windows flavour '$1' (x86 or x64)" >&2; return 1 ;;
    esac
}

# wine_cannot_execute FLAVOUR: prints why this machine cannot execute
# FLAVOUR's programs and succeeds, or fails when it can (or when the loader
# is not installed, which is a missing package, not the machine's limit).
# The probe is the loader itself: it is a program of the flavour's width.
wine_cannot_execute() {
    local loader output
    loader=$(wine_loader "$1") || return 1
    [[ -e $loader ]] || return 1
    output=$("$loader" --version 2>&1) && return 1
    if [[ $output == *"Exec format error"* ]]; then
        local bits=32
        [[ $1 == x64 ]] && bits=64
        echo "this machine cannot execute $bits-bit programs ($loader: Exec format error)"
        return 0
    fi
    return 1
}

# wine_require WHAT: returns when this flavour's Wine loader and Windows
# build tree are there and the machine can execute the flavour's programs.
# A machine that cannot ends the script as skipped, with the reason. Anything
# missing is, with CI=true, a failure (exit 1); elsewhere the script ends as
# skipped with a loud message naming WHAT was not tested.
wine_require() {
    local missing="" loader reason
    loader=$(wine_loader "$flavour") || exit 1
    if reason=$(wine_cannot_execute "$flavour"); then
        echo "######## SKIPPED ($flavour): $1: $reason ########" >&2
        exit "$wine_skip_code"
    fi
    [[ -x $loader ]] || missing="$loader is not installed"
    [[ -n ${ZKI_WINDOWS_BUILD_DIR:-} ]] || missing="${missing:+$missing; }ZKI_WINDOWS_BUILD_DIR is empty"
    [[ -n $missing ]] || return 0
    if [[ ${CI:-} == true ]]; then
        echo "FAIL: $missing (required when CI=true)" >&2
        exit 1
    fi
    echo "######## SKIPPED ($flavour): $1: $missing ########" >&2
    exit "$wine_skip_code"
}

# wine_scratch NAME: a scratch directory $scratch under the native build
# tree ($bin) holding a fresh Wine prefix (WINEPREFIX, not yet created: see
# wine_boot) of the flavour's width and a home directory for it, with Wine's
# debug output, its Mono and Gecko installers and its menu builder off and
# no display, so that a GUI program runs
# without one and an error box cannot appear (and block) on anybody's
# screen. wine, wineboot and winepath on the PATH run the flavour's loader
# (Debian's own wrappers pick the 32-bit one whenever it is installed). On
# exit the Wine server is stopped and the scratch directory removed.
wine_scratch() {
    scratch=$(mktemp -d "$bin/$1-$flavour.XXXXXX")
    export WINEPREFIX=$scratch/prefix
    export WINEDEBUG=-all
    # No Mono or Gecko installers; no menu entries and icons written for the
    # desktop outside the prefix when a program makes shortcuts.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # A new prefix links its Desktop and Documents folders to the home
    # directory's: a home of the scratch directory keeps them inside it.
    export HOME=$scratch/home
    mkdir -p "$HOME"
    unset DISPLAY WAYLAND_DISPLAY
    local loader tools=$scratch/wine-bin
    loader=$(wine_loader "$flavour")
    export WINELOADER=$loader
    if [[ $flavour == x64 ]]; then export WINEARCH=win64; else export WINEARCH=win32; fi
    mkdir -p "$tools"
    printf '#!/bin/sh\nexec "%s" "$@"\n' "$loader" > "$tools/wine"
    printf '#!/bin/sh\nexec "%s" wineboot.exe "$@"\n' "$loader" > "$tools/wineboot"
    printf '#!/bin/sh\nexec "%s" winepath.exe "$@"\n' "$loader" > "$tools/winepath"
    chmod +x "$tools/wine" "$tools/wineboot" "$tools/winepath"
    export PATH=$tools:$PATH
    trap wine_cleanup EXIT
}

wine_cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
}

# wine_boot: creates the prefix (once per script run); exit 1 when it cannot.
wine_boot() {
    echo "creating the $flavour Wine prefix (once for this run)"
    timeout 300 wineboot -i >/dev/null 2>&1 || { echo "FAIL: wineboot could not create $WINEPREFIX" >&2; exit 1; }
}

# wine_run DIR OUTFILE PROGRAM ARGS...: runs PROGRAM under Wine in DIR with
# no standard input, its output in OUTFILE and OUTFILE.err; sets rc (124
# when it hung for two minutes).
wine_run() {
    local dir=$1 out=$2
    shift 2
    set +e
    (cd "$dir" && timeout 120 wine "$@" </dev/null >"$out" 2>"$out.err")
    rc=$?
    set -e
}
