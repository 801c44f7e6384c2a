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
