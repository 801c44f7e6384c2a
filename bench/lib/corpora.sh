# The benchmark corpora, sourced by bench/compare and bench/compare-install:
# real text (the system's copyright files) and real binaries (the
# toolchain's), picked in a fixed order so that a rerun on the same machine
# takes the same bytes.
#
#   corpus_text FILE [BYTES]          the copyright files concatenated, cut at BYTES
#   corpus_binaries FILE [BYTES]      the toolchain binaries concatenated, cut at BYTES
#   corpus_binaries_dir DIR [BYTES]   whole binaries copied as DIR/file0, file1, ...
#                                     while they fit in BYTES (stops past 23/24 of it)
# BYTES defaults to 12000000.

corpus_bytes_default=12000000

# The binaries in the order the corpora take them, one path a line: the
# cross compiler's programs, the C++ compiler proper, then /usr/bin.
corpus_binary_candidates() {
    local file
    for file in /usr/bin/i686-w64-mingw32-* /usr/lib/gcc/x86_64-linux-gnu/*/cc1plus /usr/bin/*; do
        [[ -f $file && ! -L $file ]] && printf '%s\n' "$file"
    done
}

corpus_text() {
    local out=$1 bytes=${2:-$corpus_bytes_default}
    mkdir -p "$(dirname "$out")"
    { find /usr/share/doc -name copyright -type f -print0 | LC_ALL=C sort -z | xargs -0 cat 2>/dev/null || true; } |
        head -c "$bytes" > "$out"
}

corpus_binaries() {
    local out=$1 bytes=${2:-$corpus_bytes_default}
    mkdir -p "$(dirname "$out")"
    { LC_ALL=C corpus_binary_candidates | tr '\n' '\0' | xargs -0 cat 2>/dev/null || true; } | head -c "$bytes" > "$out"
}

corpus_binaries_dir() {
    local dir=$1 bytes=${2:-$corpus_bytes_default}
    local total=0 n=0 file size
    mkdir -p "$dir"
    while IFS= read -r file; do
        size=$(stat -c %s "$file")
        ((total + size <= bytes)) || continue
        cp "$file" "$dir/file$n"
        total=$((total + size)); n=$((n + 1))
        ((total < bytes - bytes / 24)) || break
    done < <(LC_ALL=C corpus_binary_candidates)
}
