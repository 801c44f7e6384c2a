# Cross build for 64-bit Windows (x64) with Debian's MinGW-w64 toolchain.
set(ZKI_MINGW_TRIPLET x86_64-w64-mingw32)
set(ZKI_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
