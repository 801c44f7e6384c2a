# Wine set-up for the end-to-end scripts that run Windows programs, sourced
# by each of them. The Windows build tree is named by ZKI_WINDOWS_BUILD_DIR.

# wine_require WHAT: returns when Wine and a Windows build tree are there.
# Otherwise, with CI=true, a failure (exit 1); elsewhere the script ends as
# skipped (exit 0) with a loud message naming WHAT was not tested.
wine_require() {
    local missing=""
    command -v wine >/dev/null 2>&1 || missing="wine is not installed"
    [[ -n ${ZKI_WINDOWS_BUILD_DIR:-} ]] || missing="${missing:+$missing; }ZKI_WINDOWS_BUILD_DIR is empty"
    [[ -n $missing ]] || return 0
    if [[ ${CI:-} == true ]]; then
        echo "FAIL: $missing (required when CI=true)" >&2
        exit 1
    fi
    echo "######## SKIPPED: $1: $missing ########" >&2
    exit 0
}

# wine_scratch NAME: a scratch directory $scratch under the native build
# tree ($bin) holding a fresh Wine prefix (WINEPREFIX, not yet created: see
# wine_boot), with Wine's debug output and its Mono and Gecko installers off
# and no display, so that a GUI program runs without one and an error box
# cannot appear (and block) on anybody's screen. On exit the Wine server
# is stopped and the scratch directory removed.
wine_scratch() {
    scratch=$(mktemp -d "$bin/$1.XXXXXX")
    export WINEPREFIX=$scratch/prefix
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    trap wine_cleanup EXIT
}

wine_cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
}

# wine_boot: creates the prefix (once per script run); exit 1 when it cannot.
wine_boot() {
    echo "creating the Wine prefix (once for this run)"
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
