# The preamble of every end-to-end script, sourced first: the checks
# (checks.sh), the trees CTest names, and the zki of the native build.
#   src  the source tree (ZKI_SOURCE_DIR)
#   bin  the native build tree (ZKI_BINARY_DIR)
#   win  the Windows build tree of the flavour under test
#        (ZKI_WINDOWS_BUILD_DIR; empty for the native scripts)
#   zki  the zki program of the native build
#   launcher, installer  the stubs packages are built around (see below)
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

src=${ZKI_SOURCE_DIR:?ZKI_SOURCE_DIR must name the source tree}
bin=${ZKI_BINARY_DIR:?ZKI_BINARY_DIR must name the native build tree}
win=${ZKI_WINDOWS_BUILD_DIR:-}
zki=$bin/programs/zki/zki

# The launcher and the installer the packages are built around: the Windows
# build's of the flavour under test, or the native build's.
if [[ -n $win ]]; then
    launcher=$win/programs/launcher/launcher.exe
    installer=$win/programs/installer/VXInstall.exe
else
    launcher=$bin/programs/launcher/launcher
    installer=$bin/programs/installer/VXInstall
fi
