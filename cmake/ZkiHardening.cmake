# The Windows images are hardened on purpose, not by the linker's defaults
# (which change between binutils releases): every program of a Windows
# build links with
#
#   --dynamicbase          the system may load the image at a random base
#                          (DllCharacteristics DYNAMIC_BASE, 0x40). That
#                          needs the base relocations, which
#   --enable-reloc-section keeps in the image (binutils before 2.36 dropped
#                          .reloc from executables unless told);
#   --nxcompat             data pages are never executable (NX_COMPAT, 0x100);
#   --tsaware              the image needs no terminal-server compatibility
#                          shims (TERMINAL_SERVER_AWARE, 0x8000);
#   --high-entropy-va      x64 only: the random base uses the whole 64-bit
#                          address space (HIGH_ENTROPY_VA, 0x20).
#
# tests/ImageHardening_test.cpp reads each built image back with
# package/PeHeaders.h and fails on a missing flag or relocation directory.
#
# No load configuration (data directory 10, where DependentLoadFlags could
# keep the loader to the system directory for the DLLs an image imports):
# the PE linker of binutils 2.40 does not fill that directory from a
# _load_config_used record defined by the program; it links the record as
# plain data and leaves the directory empty, and no option of the linker or
# of objcopy sets a data directory entry. The programs restrict the search
# for the DLLs they load themselves at run time (SetDefaultDllDirectories,
# platform/win32/SystemWin32.cpp); the imports the loader resolves before
# that keep the system's usual search.
#
# Included by the top-level CMakeLists.txt before any program's target; the
# launcher's own build (programs/launcher/win32-threads) includes it too.
if(NOT ZKI_WINDOWS)
  return()
endif()

add_link_options(-Wl,--dynamicbase -Wl,--enable-reloc-section -Wl,--nxcompat -Wl,--tsaware)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_link_options(-Wl,--high-entropy-va)
endif()
