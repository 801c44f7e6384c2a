# Check bookkeeping for the end-to-end scripts, sourced by each of them.
# pass MESSAGE prints "ok: MESSAGE"; fail MESSAGE prints "FAIL: MESSAGE" on
# stderr and counts it; finish_checks SUCCESS_MESSAGE exits 1 with the count
# when any check failed, else prints SUCCESS_MESSAGE (and the script goes on
# to exit 0).

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

finish_checks() {
    if [[ $failures -ne 0 ]]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "$1"
}

# flip_byte FILE OFFSET: one byte changes (exclusive-or with 0x55).
flip_byte() {
    local value
    value=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
    printf "$(printf '\\%03o' $((value ^ 0x55)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# require_built PROGRAM...: exits 1 naming the first PROGRAM that is not
# built (a Windows .exe must exist, anything else must be executable).
require_built() {
    local program
    for program in "$@"; do
        [[ -f $program && ($program == *.exe || -x $program) ]] && continue
        echo "FAIL: $program is not built" >&2
        exit 1
    done
}

# require_tools WHAT TOOL...: returns when every TOOL is on the path.
# Otherwise, with CI=true, a failure (exit 1); elsewhere the script ends as
# skipped (exit 0) with a loud message naming WHAT was not tested.
require_tools() {
    local what=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 && continue
        if [[ ${CI:-} == true ]]; then
            echo "FAIL: $tool is not installed (required when CI=true)" >&2
            exit 1
        fi
        echo "######## SKIPPED: $what: $tool is not installed ########" >&2
        exit 0
    done
}

# installed_tree_equals [--exclude=NAME...] EXPECTED INSTALLED: diff -r of
# the payload and the tree it was installed into, leaving out the file the
# installer adds (uninstall.exe) and each NAME; prints the differences and
# is false when there are any.
installed_tree_equals() {
    local excludes=(--exclude=uninstall.exe)
    while [[ ${1:-} == --exclude=* ]]; do
        excludes+=("$1")
        shift
    done
    diff -r "${excludes[@]}" "$1" "$2"
}

# record_file ROOT NAME TARGET: the file NAME of the installer's record of
# the install in TARGET (the path as the installer writes it), found by the
# record's location.ini anywhere below ROOT (a store, a home folder or a
# Wine drive); nothing when there is no such record.
record_file() {
    local root=$1 name=$2 target=$3 location
    while IFS= read -r -d '' location; do
        if [[ $(head -n1 "$location" | tr -d '\r') == "target=$target" ]]; then
            echo "$(dirname "$location")/$name"
            return 0
        fi
    done < <(find "$root" -name location.ini -print0 2>/dev/null)
}
