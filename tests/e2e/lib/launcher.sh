# Launcher packages for the end-to-end launcher scripts, sourced by each of
# them after lib/checks.sh. They set launcher, installer (the stand-in that
# records its arguments), maker (MakeTestPackage), method and scratch, and
# write $scratch/readme.txt and $scratch/data.bin before making packages.

# check_marker_once: the marker text stands exactly once in the launcher
# image, or the builder and the launcher's own search could meet a
# different copy.
check_marker_once() {
    local count
    count=$(grep -a -o ZKI_SIZE "$launcher" | wc -l)
    [[ $count -eq 1 ]] && pass "marker text once in the launcher image ($(basename "$launcher"))" \
                       || fail "marker text occurs $count times in $launcher"
}

# make_package DIR NAME: an executable package at DIR/NAME of the launcher,
# archive 1 (the installer and readme.txt, also saved as DIR/NAME.archive1)
# and archive 2 (data.bin), entries stored with $method; sets P, N1, N2
# (the payload offset and the two archive sizes).
make_package() {
    mkdir -p "$1"
    read -r P N1 N2 < <("$maker" --launcher "$launcher" --output "$1/$2" --method "$method" \
        --archive1 "Installer\\VXInstall.exe=$installer" --archive1 "Setup\\readme.txt=$scratch/readme.txt" \
        --archive2 "Data\\data.bin=$scratch/data.bin" --save-archive1 "$1/$2.archive1")
    chmod +x "$1/$2"
}
