# Reading the registry of a Wine prefix back, for the end-to-end scripts
# that check what an install wrote there; sourced after lib/wine.sh.

# reg_value KEY NAME: "TYPE DATA" of the value as reg shows it ("TYPE" for
# empty data); empty when absent. NAME "(Default)" is the default value.
reg_value() {
    local which=(/v "$2")
    [[ $2 == '(Default)' ]] && which=(/ve)
    wine reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' \
        | awk -F'    ' -v name="$2" 'tolower($2) == tolower(name) { print $3 ($4 != "" ? " " $4 : ""); exit }'
}
# exported KEY: `reg export` of KEY as UTF-8 (reg query shows no qword data).
exported() {
    rm -f "$scratch/export.reg"
    wine reg export "$1" "Z:${scratch//\//\\}\\export.reg" /y >/dev/null 2>&1 || true
    [[ -f $scratch/export.reg ]] || return 0
    iconv -f UTF-16 -t UTF-8 "$scratch/export.reg" | tr -d '\r'
}
