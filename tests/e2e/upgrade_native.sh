#!/usr/bin/env bash
# End to end on this host: version 2 of a package over version 1 with the
# native launcher and VXInstall. Version 1 holds a.txt, old.txt and
# sub/s.txt; version 2 holds a.txt, new.txt and sub/s.txt, with the same
# --id. The upgrade removes old.txt and says so in its log; the uninstaller
# ("VXInstall --uninstall DIR") then removes everything installed and keeps
# the file the user made.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"

require_built "$zki" "$launcher" "$installer"

scratch=$(mktemp -d "$bin/e2e-upgrade-native.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tmp" "$scratch/cache" "$scratch/home" "$scratch/dist" "$scratch/v1/sub" "$scratch/v2/sub"
export TMPDIR=$scratch/tmp XDG_CACHE_HOME=$scratch/cache HOME=$scratch/home
app=$HOME/UpApp

printf 'a, version 1\n' > "$scratch/v1/a.txt"
printf 'only in version 1\n' > "$scratch/v1/old.txt"
printf 's, version 1\n' > "$scratch/v1/sub/s.txt"
printf 'a, version 2\n' > "$scratch/v2/a.txt"
printf 'only in version 2\n' > "$scratch/v2/new.txt"
printf 's, version 2\n' > "$scratch/v2/sub/s.txt"

# run VERSION: makes and starts version VERSION's package; sets rc.
run() {
    "$zki" package -q -o "$scratch/dist/v$1" --launcher "$launcher" --installer "$installer" \
        --name 'Up App' --id com.example.upapp --target '~/UpApp' -C "$scratch/v$1" .
    set +e
    (cd "$HOME" && timeout 120 "$scratch/dist/v$1" /LOG="$scratch/v$1.log" > "$scratch/out$1" 2>&1)
    rc=$?
    set -e
}

run 1
[[ $rc -eq 0 ]] && pass "version 1 installs" || fail "version 1: exit $rc: $(cat "$scratch/out1")"
printf 'the user made this\n' > "$app/mine.txt"
run 2
[[ $rc -eq 0 ]] && pass "version 2 installs over it" || fail "version 2: exit $rc: $(cat "$scratch/out2")"
[[ ! -e $app/old.txt ]] && pass "old.txt, which version 2 does not hold, is gone" || fail "old.txt is still there"
installed_tree_equals --exclude=mine.txt "$scratch/v2" "$app" \
    > "$scratch/diff" 2>&1 && pass "version 2 in place byte for byte" || fail "$(cat "$scratch/diff")"
grep -q "removed $app/old.txt (not part of this version)" "$scratch/v2.log" && grep -q 'reinstall of Up App' "$scratch/v2.log" \
    && pass "the log names the stale file" || fail "log: $(cat "$scratch/v2.log")"
list=$(record_file "$HOME" installed-files.txt "$app")
[[ $(cat "$list" 2>/dev/null) == $'a.txt\nnew.txt\nsub/s.txt' ]] && pass "the list names version 2's files" \
    || fail "installed-files.txt (${list:-no record}): $(cat "$list" 2>/dev/null)"

set +e
"$installer" --uninstall "$app" /S > "$scratch/uninstall.out" 2>&1
rc=$?
set -e
[[ $rc -eq 0 ]] && pass "uninstall exits with 0" || fail "uninstall: exit $rc: $(cat "$scratch/uninstall.out")"
left=$(cd "$app" && find . | sort | tr '\n' ' ')
[[ $left == ". ./mine.txt " ]] && pass "only the user's file stays" || fail "left: $left"

finish_checks "all native upgrade checks passed"
