#!/usr/bin/env bash
# End to end under Wine with a real window: a package made by zki with the
# publisher's images (a PNG side image and a BMP header image, drawn here
# with ImageMagick) and a welcome page. The installer opens on the welcome
# page, the side image at its left; Enter goes to the licence page, the
# header image at the right of its top strip; Escape cancels (exit 1602,
# nothing installed). In English and German (/LANG=de), at 96 and 144 DPI:
# at 144 DPI the images are drawn half as large again. Last, an install
# through to the finish page, which shows the side image. The images' own
# colours are looked for in each screenshot, so a page that lost its image
# fails. Screenshots in $ZKI_BINARY_DIR/artifacts/FLAVOUR (page-images-*.png).
# Needs Wine, the Windows build tree (ZKI_WINDOWS_BUILD_DIR), xvfb-run,
# xauth, xdotool and ImageMagick. With CI=true anything missing is a
# failure; elsewhere the test is skipped with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"
source "$here/lib/wine.sh"
source "$here/lib/window.sh"

wine_require "the publisher's images under Wine"
require_tools "the publisher's images under Wine" xvfb-run xauth xdotool import convert compare
require_built "$zki" "$launcher" "$installer"

wine_scratch e2e-page-images-wine
wine_boot
window_start

# The images: a side image of 164 x 314 (the size it is drawn at 96 DPI),
# a blue to teal gradient with a white disc, as PNG; a header image of
# 150 x 57, orange with a dark square, as BMP. Their pure colours are what
# the checks look for.
side_colour='rgb(0,64,160)'
header_colour='rgb(240,144,32)'
convert -size 164x314 xc:"$side_colour" \( -size 164x157 gradient:"$side_colour"-'rgb(0,160,160)' \) \
    -geometry +0+157 -composite -fill white -draw 'circle 82,110 82,60' "$scratch/side.png"
convert -size 150x57 xc:"$header_colour" -fill 'rgb(60,40,20)' -draw 'rectangle 100,12 132,44' \
    -type truecolor bmp3:"$scratch/header.bmp"
printf 'Picture Demo licence\n\nUse it as you like; it comes with no warranty.\n' > "$scratch/license.txt"
mkdir -p "$scratch/payload"
printf 'read me\n' > "$scratch/payload/README.txt"
"$zki" package -q --arch "$flavour" -o "$scratch/pictures-setup.exe" --launcher "$launcher" \
    --installer "$installer" --name "Picture Demo" --target '%SystemDrive%\zki-pictures' \
    --license "$scratch/license.txt" --side-image "$scratch/side.png" --header-image "$scratch/header.bmp" \
    --welcome -C "$scratch/payload" .
pass "zki packaged the images and the welcome page"

# colour_pixels NAME COLOUR: how many pixels of the screenshot NAME are COLOUR.
colour_pixels() {
    convert "$artifacts/$1.png" -fuzz 3% -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:round(mean*w*h)]' info:
}

# run_pages LABEL SUFFIX TITLE [ARGS...]: the package's welcome and licence
# pages, screenshots page-images-welcome$SUFFIX and -license$SUFFIX; the
# pixels of each image found are in side_found and header_found.
run_pages() {
    local label=$1 suffix=$2 title=$3 rc=0
    shift 3
    (cd "$scratch" && exec timeout 300 wine "$scratch/pictures-setup.exe" "$@" </dev/null \
        >"$scratch/$label.out" 2>"$scratch/$label.err") &
    local pid=$!
    if ! find_window "$title" "$pid"; then
        fail "$label: no window titled \"$title\" appeared: $(cat "$scratch/$label.err")"
        wait "$pid" || true
        return
    fi
    sleep 1.5
    shot "page-images-welcome$suffix"
    side_found=$(colour_pixels "page-images-welcome$suffix" "$side_colour")
    local welcome_header
    welcome_header=$(colour_pixels "page-images-welcome$suffix" "$header_colour")
    ((welcome_header == 0)) && pass "$label: no header image on the welcome page" \
        || fail "$label: $welcome_header pixels of the header image on the welcome page"
    press Return
    sleep 1.5
    shot "page-images-license$suffix"
    header_found=$(colour_pixels "page-images-license$suffix" "$header_colour")
    local license_side
    license_side=$(colour_pixels "page-images-license$suffix" "$side_colour")
    ((license_side == 0)) && pass "$label: no side image on the licence page" \
        || fail "$label: $license_side pixels of the side image on the licence page"
    press Escape
    wait "$pid" || rc=$?
    ((rc == 1602 % 256)) && pass "$label: Escape cancels (exit $rc)" || fail "$label: exit $rc, expected $((1602 % 256))"
}

# The pixels an image's plain colour covers where it is drawn whole: the
# side image's top half less the disc, the header image less its square.
side_plain=$(convert "$scratch/side.png" -fuzz 3% -fill black +opaque "$side_colour" -fill white \
    -opaque "$side_colour" -format '%[fx:round(mean*w*h)]' info:)
header_plain=$(convert "$scratch/header.bmp" -fuzz 3% -fill black +opaque "$header_colour" -fill white \
    -opaque "$header_colour" -format '%[fx:round(mean*w*h)]' info:)

# near FOUND EXPECTED: FOUND is within 5% of EXPECTED.
near() { (($1 * 100 >= $2 * 95 && $1 * 100 <= $2 * 105)); }

for dpi in 96 144; do
    if [[ $dpi == 144 ]]; then
        wineserver -w
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
        wineserver -w
    fi
    # An image made for 96 DPI covers (dpi/96)^2 as many pixels.
    side_expected=$((side_plain * dpi * dpi / 96 / 96))
    header_expected=$((header_plain * dpi * dpi / 96 / 96))
    suffix=$([[ $dpi == 96 ]] && echo "" || echo "-${dpi}dpi")
    for language in en de; do
        if [[ $language == en ]]; then
            run_pages "en-$dpi" "$suffix" "Picture Demo Setup"
        else
            run_pages "de-$dpi" "-de$suffix" "Installation von Picture Demo" /LANG=de
        fi
        near "$side_found" "$side_expected" \
            && pass "$language at $dpi DPI: the side image drawn on the welcome page ($side_found pixels of its colour)" \
            || fail "$language at $dpi DPI: $side_found pixels of the side image's colour, expected about $side_expected"
        near "$header_found" "$header_expected" \
            && pass "$language at $dpi DPI: the header image drawn on the licence page ($header_found pixels)" \
            || fail "$language at $dpi DPI: $header_found pixels of the header image's colour, expected about $header_expected"
    done
done
[[ ! -e $WINEPREFIX/drive_c/zki-pictures ]] && pass "nothing was installed" || fail "the cancelled installs left files"

# Through to the end, still at 144 DPI: the finish page shows the side
# image again; Enter closes it.
title="Picture Demo Setup"
(cd "$scratch" && exec timeout 300 wine "$scratch/pictures-setup.exe" </dev/null >"$scratch/finish.out" \
    2>"$scratch/finish.err") &
finish_pid=$!
if find_window "$title" "$finish_pid"; then
    press Return  # the welcome page
    sleep 1
    press alt+a  # the licence accepted
    press Return
    sleep 1
    press Return  # Install on the folder page
    for _ in $(seq 1 60); do
        [[ -e $WINEPREFIX/drive_c/zki-pictures/README.txt ]] && break
        sleep 0.5
    done
    sleep 2
    shot page-images-finish-144dpi
    finish_side=$(colour_pixels page-images-finish-144dpi "$side_colour")
    near "$finish_side" "$((side_plain * 144 * 144 / 96 / 96))" \
        && pass "finish at 144 DPI: the side image drawn on the last page ($finish_side pixels)" \
        || fail "finish at 144 DPI: $finish_side pixels of the side image's colour on the last page"
    press Return
else
    fail "finish: no window titled \"$title\" appeared: $(cat "$scratch/finish.err")"
fi
rc=0
wait "$finish_pid" || rc=$?
((rc == 0)) && pass "finish: the install ends with exit 0" || fail "finish: exit $rc: $(cat "$scratch/finish.err")"
[[ -f $WINEPREFIX/drive_c/zki-pictures/README.txt ]] && pass "finish: the payload is installed" \
    || fail "finish: README.txt is not installed"

finish_checks "the publisher's images and the welcome page show under Wine (screenshots in $artifacts)"
