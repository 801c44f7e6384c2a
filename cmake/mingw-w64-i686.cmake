# Cross build for 32-bit Windows (x86) with Debian's MinGW-w64 toolchain.
set(ZKI_MINGW_TRIPLET i686-w64-mingw32)
set(ZKI_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
