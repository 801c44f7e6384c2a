#!/usr/bin/env bash
# End to end under Wine: the installer's system calls for what it does
# besides files, driven one at a time by SystemCallsProbe
# (tests/programs/SystemCallsProbe.cpp) through CreateSystemInstallerCalls.
#   1. Registry values of every type are written and read back as written,
#      and `reg export` shows the bytes Windows keeps (UTF-16 texts with
#      their zeros, a multi-string's second zero, little-endian numbers).
#      Data the registry would not give back as written is refused before
#      any key is made; a value of a type outside the six raises.
#   2. Views: in HKLM the 32-bit view of a 64-bit Windows is under
#      Wow6432Node and the 64-bit one is not; a 32-bit Windows has one view.
#      HKCU\Software is one key in both views (as on Windows 7 and later).
#   3. Keys are made with the keys above them; DeleteEmptyRegistryKey
#      keeps a key with a value or a subkey and deletes an empty one.
#   4. RunAndWait: the exit code, the arguments split as given, the folder,
#      the hidden window; a missing program or folder does not start.
#   5. WindowsVersion is the version the system reports (`ver`), and follows
#      it when the prefix's version changes (Wine 8 prefixes say 6.1.7601
#      until `winecfg /v win10`).
#   6. A restart session over a file that a running program holds: Wine's
#      Restart Manager is a stub (every call succeeds, RmGetList lists
#      nobody, RmShutdown closes nobody), so the session must say that the
#      file is still held and never claim it closed anything; once the
#      program lets go, closing succeeds. Nothing hangs.
# The keys the test made are deleted at the end.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"

wine_require "the installer's system calls under Wine"

probe=$win/tests/programs/SystemCallsProbe.exe
hold=$win/tests/programs/HoldFile.exe
require_built "$probe" "$hold"

wine_scratch e2e-system-calls-wine
wine_boot

# windows_path PATH: the Unix path as a Windows program names it (drive Z:).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# probe ARGS...: runs SystemCallsProbe; $out is its output (CR removed).
probe() {
    wine_run "$scratch" "$scratch/probe.out" "$probe" "$@"
    out=$(tr -d '\r' < "$scratch/probe.out")
}

# expect WHAT EXPECTED ARGS...: the probe with ARGS prints exactly EXPECTED.
expect() {
    local what=$1 expected=$2
    shift 2
    probe "$@"
    [[ $out == "$expected" ]] && pass "$what" \
        || fail "$what: expected [$expected], got [$out] (exit code $rc) $(cat "$scratch/probe.out.err")"
}

# exported KEY: `reg export` of KEY as UTF-8, its continued lines joined.
exported() {
    rm -f "$scratch/export.reg"
    wine reg export "$1" "$(windows_path "$scratch/export.reg")" /y >/dev/null 2>&1 || true
    [[ -f $scratch/export.reg ]] || return 0
    iconv -f UTF-16 -t UTF-8 "$scratch/export.reg" | tr -d '\r' | sed -e ':a' -e '/\\$/N; s/\\\n  //; ta'
}

# utf16_hex TEXT...: the texts as UTF-16LE with a zero after each, in the
# comma-separated hex that `reg export` writes.
utf16_hex() {
    local text hex=""
    for text in "$@"; do
        hex+=$(printf '%s' "$text" | iconv -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ',,')
        hex+="00,00,"
    done
    hex=${hex#,}
    printf '%s' "${hex%,}" | sed 's/,,*/,/g; s/^,//'
}

# has_value KEY NAME TYPE DATA: `reg query KEY` lists NAME with TYPE and DATA.
has_value() {
    wine reg query "$1" 2>/dev/null | tr -d '\r' | grep -qE "^ +$2 +$3 +$4\$"
}

base='Software\ZkiSystemCallsTest'

# 1. Every type, written and read back.
types="$base\\Types"
text='Grüße ✓ 日本'
expect "a string is written" set set HKCU native "$types" s string "$text"
expect "an expandable string is written" set set HKCU native "$types" e expand '%SystemRoot%\zki'
expect "a dword is written" set set HKCU native "$types" d dword 3000000000
expect "a qword is written" set set HKCU native "$types" q qword 72623859790382856
expect "a multi-string is written" set set HKCU native "$types" m multi one 'two words' 'Grüße'
expect "an empty multi-string is written" set set HKCU native "$types" m0 multi
expect "binary data is written" set set HKCU native "$types" b binary 00ff10
expect "the key's default value is written" set set HKCU native "$types" '' string 'the default'
# NAME|WHAT GET PRINTS (NAME empty: the key's default value)
for case in "s|string:$text" 'e|expand:%SystemRoot%\zki' 'd|dword:3000000000' 'q|qword:72623859790382856' \
    'm|multi:3:one|two words|Grüße' 'm0|multi:0:' 'b|binary:00ff10' '|string:the default'; do
    expect "value '${case%%|*}' reads back as written" "${case#*|}" get HKCU native "$types" "${case%%|*}"
done
export_text=$(exported "HKEY_CURRENT_USER\\$types")
for line in "\"s\"=\"$text\"" "\"e\"=hex(2):$(utf16_hex '%SystemRoot%\zki')" '"d"=dword:b2d05e00' \
    '"q"=hex(b):08,07,06,05,04,03,02,01' "\"m\"=hex(7):$(utf16_hex one 'two words' 'Grüße'),00,00" \
    '"m0"=hex(7):00,00' '"b"=hex:00,ff,10' '@="the default"'; do
    grep -qxF -- "$line" <<<"$export_text" && pass "reg export shows $line" \
        || fail "reg export has no line [$line] in: $export_text"
done
expect "a value that is not there reads as absent" absent get HKCU native "$types" nothing
expect "a key that is not there reads as absent" absent get HKCU native "$base\\Nothing" nothing

probe set HKCU native "$base\\Refused" m multi one ''
[[ $rc -eq 1 && $out == *"the value m under the registry key HKCU\\$base\\Refused"*"empty string"* ]] \
    && pass "a multi-string with an empty string is refused, naming key and value" \
    || fail "a multi-string with an empty string: exit code $rc, [$out]"
expect "a refused value makes no key" no exists HKCU native "$base\\Refused"

wine reg add "HKCU\\$types" /v none /t REG_NONE /d '' /f >/dev/null 2>&1 || fail "reg add of a REG_NONE value failed"
probe get HKCU native "$types" none
[[ $rc -eq 1 && $out == *"the value none under the registry key HKCU\\$types"*"type 0"* ]] \
    && pass "a value of another type raises, naming key, value and type" \
    || fail "reading a REG_NONE value: exit code $rc, [$out]"

# 2. Views.
views="$base\\Views"
expect "HKLM, 32-bit view: written" set set HKLM 32 "$views" v string thirty-two
expect "HKLM, 64-bit view: written" set set HKLM 64 "$views" v string sixty-four
if [[ $flavour == x64 ]]; then
    expect "the 32-bit view reads its own value" string:thirty-two get HKLM 32 "$views" v
    expect "the 64-bit view reads its own value" string:sixty-four get HKLM 64 "$views" v
    expect "an x64 program's native view is the 64-bit one" string:sixty-four get HKLM native "$views" v
    has_value "HKLM\\Software\\Wow6432Node\\ZkiSystemCallsTest\\Views" v REG_SZ thirty-two \
        && pass "reg query: the 32-bit view's value is under Wow6432Node" \
        || fail "reg query: no 32-bit value under Wow6432Node: $(wine reg query "HKLM\\Software\\Wow6432Node\\ZkiSystemCallsTest\\Views" 2>&1)"
    has_value "HKLM\\$views" v REG_SZ sixty-four && pass "reg query: the 64-bit view's value is where it is named" \
        || fail "reg query: no 64-bit value: $(wine reg query "HKLM\\$views" 2>&1)"
    expect "deleting the 32-bit view's value" deleted delete-value HKLM 32 "$views" v
    expect "deleting the 32-bit view's empty key" deleted delete-empty-key HKLM 32 "$views"
    expect "the 32-bit view's key is gone" no exists HKLM 32 "$views"
    expect "the 64-bit view keeps its value" string:sixty-four get HKLM 64 "$views" v
else
    expect "a 32-bit Windows has one view: the 32-bit one reads the last write" string:sixty-four get HKLM 32 "$views" v
    has_value "HKLM\\$views" v REG_SZ sixty-four && pass "reg query: both views wrote the one key" \
        || fail "reg query: $(wine reg query "HKLM\\$views" 2>&1)"
fi
expect "HKCU, 32-bit view: written" set set HKCU 32 "$base\\Shared" v string shared
expect "HKCU\\Software is one key in both views" string:shared get HKCU 64 "$base\\Shared" v

# 3. Keys made on the way, deleted only when empty.
tree="$base\\Tree"
expect "a value under keys that are not there yet" set set HKCU native "$tree\\Deep\\Er\\Leaf" v dword 1
expect "the keys above it were made" yes exists HKCU native "$tree\\Deep\\Er"
expect "a key with a subkey is kept" kept delete-empty-key HKCU native "$tree\\Deep"
expect "a key with a value is kept" kept delete-empty-key HKCU native "$tree\\Deep\\Er\\Leaf"
expect "the value is deleted" deleted delete-value HKCU native "$tree\\Deep\\Er\\Leaf" v
expect "a value that is not there is not deleted" kept delete-value HKCU native "$tree\\Deep\\Er\\Leaf" v
expect "the empty key is deleted" deleted delete-empty-key HKCU native "$tree\\Deep\\Er\\Leaf"
expect "the deleted key is not there" no exists HKCU native "$tree\\Deep\\Er\\Leaf"
expect "a key that is not there is not deleted" kept delete-empty-key HKCU native "$tree\\Deep\\Er\\Leaf"
expect "the key above, empty now, is deleted" deleted delete-empty-key HKCU native "$tree\\Deep\\Er"
expect "a hive's root is never deleted" kept delete-empty-key HKCU native ''

# 4. RunAndWait, with the probe as the program it runs.
P=$(windows_path "$probe")
mkdir -p "$scratch/work dir"
record=$scratch/record.txt
expect "RunAndWait gives the program's exit code" exit=7 \
    run "$P" "$(windows_path "$scratch/work dir")" hidden "child $(windows_path "$record") 7 \"a b\" c\\\"d \"\""
expected_record=$(printf 'arg=a b\narg=c"d\narg=\ncwd=%s\nhidden=1' "$(windows_path "$scratch/work dir")")
[[ $(tr -d '\r' < "$record" 2>/dev/null) == "$expected_record" ]] \
    && pass "the program got its arguments as given, its folder and a hidden window" \
    || fail "the program's record: [$(cat "$record" 2>/dev/null)], expected [$expected_record]"
rm -f "$record"
expect "a shown program ends with code 0" exit=0 run "$P" '' shown "child $(windows_path "$record") 0"
grep -qx 'hidden=0' <(tr -d '\r' < "$record") && pass "a program not hidden is not asked to hide" \
    || fail "the shown program's record: $(cat "$record")"
probe run "$(windows_path "$scratch/missing.exe")" '' hidden ''
[[ $out == "not started: code=2 reason="?* ]] && pass "a missing program does not start (code 2, with a reason)" \
    || fail "a missing program: [$out]"
probe run "$P" "$(windows_path "$scratch/no such dir")" hidden "child $(windows_path "$record") 0"
[[ $out == "not started: code=267 reason="?* ]] && pass "a missing folder does not start the program (code 267)" \
    || fail "a missing folder: [$out]"

# 5. The version the system reports.
# system_version: the numbers `ver` prints (Microsoft Windows 6.1.7601).
system_version() { wine cmd /c ver 2>/dev/null | tr -d '\r' | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -n1; }
expect "WindowsVersion is what the system reports ($(system_version))" "windows $(system_version)" version
wine winecfg /v win10 >/dev/null 2>&1 || fail "winecfg /v win10 failed"
probe version
[[ $out == "windows 10.0."* && $out == "windows $(system_version)" ]] \
    && pass "WindowsVersion follows the system's version ($out)" || fail "after winecfg /v win10: [$out], ver: $(system_version)"

# 6. A restart session over a held file.
held=$scratch/held.txt stop=$scratch/stop
printf 'data\n' > "$held"
wine "$hold" "$(windows_path "$held")" "$(windows_path "$stop")" > "$scratch/hold.out" 2>&1 &
holder=$!
for _ in $(seq 1 100); do
    grep -q held "$scratch/hold.out" 2>/dev/null && break
    sleep 0.2
done
grep -q held "$scratch/hold.out" || fail "HoldFile did not hold the file: $(cat "$scratch/hold.out")"
probe restart "$(windows_path "$held")"
[[ $rc -eq 0 ]] && pass "the restart session ends (no hang)" || fail "restart session: exit code $rc"
if grep -q '^close: yes$' <<<"$out"; then
    # A Restart Manager that closes programs: HoldFile must be gone.
    sleep 1
    kill -0 "$holder" 2>/dev/null && fail "the session says it closed the programs, yet HoldFile runs: [$out]" \
        || pass "the session closed HoldFile: [$out]"
else
    [[ $out == *"close: no: "*"still in use: $(windows_path "$held")"* ]] \
        && pass "the session says the file is still held, naming it" || fail "restart session: [$out]"
    kill -0 "$holder" 2>/dev/null && pass "HoldFile still runs, as the session says" \
        || fail "HoldFile is gone, yet the session says it could not close it"
fi
touch "$stop"
wait "$holder" || true
expect "a session over a file nobody holds closes nothing and succeeds" $'close: yes\nrestart: yes' \
    restart "$(windows_path "$held")"

expect "the shell is told of changed file types" announced announce

# The keys this test made.
wine reg delete "HKCU\\$base" /f >/dev/null 2>&1 || true
wine reg delete "HKLM\\$base" /f >/dev/null 2>&1 || true
if [[ $flavour == x64 ]]; then wine reg delete "HKLM\\Software\\Wow6432Node\\ZkiSystemCallsTest" /f >/dev/null 2>&1 || true; fi
for key in "HKCU\\$base" "HKLM\\$base" "HKLM\\Software\\Wow6432Node\\ZkiSystemCallsTest"; do
    wine reg query "$key" >/dev/null 2>&1 && fail "the test's key $key is still there" || pass "$key is gone"
done

finish_checks "all checks of the installer's system calls passed under Wine ($flavour)"
