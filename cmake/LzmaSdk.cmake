# The LZMA coder of the public-domain LZMA SDK, compiled at build time from
# the C sources that Debian's lzma-dev package installs (none of them is in
# this repository):
#
#   zki_lzma_dec   LzmaDec.c: the decoder (the installer, zki)
#   zki_lzma_enc   LzmaEnc.c, LzFind.c: the encoder (zki), single-threaded
#
# A missing package stops the configure step, naming it.
find_path(ZKI_LZMA_SDK_DIR LzmaDec.c PATHS /usr/include/lzma NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZKI_LZMA_SDK_DIR OR NOT EXISTS ${ZKI_LZMA_SDK_DIR}/LzmaEnc.c OR NOT EXISTS ${ZKI_LZMA_SDK_DIR}/LzFind.c)
  message(FATAL_ERROR "The LZMA SDK sources are missing (/usr/include/lzma/LzmaDec.c, LzmaEnc.c, LzFind.c): "
                      "install Debian's lzma-dev package (apt-get install lzma-dev)")
endif()
enable_language(C)
# Copied into the build tree: the SDK's headers sit beside its sources, and
# the include directory must not shadow the system's own headers.
set(zki_lzma_copy ${PROJECT_BINARY_DIR}/lzma-sdk)
file(COPY ${ZKI_LZMA_SDK_DIR}/ DESTINATION ${zki_lzma_copy} FILES_MATCHING PATTERN "*.[ch]")
add_library(zki_lzma_dec STATIC ${zki_lzma_copy}/LzmaDec.c)
add_library(zki_lzma_enc STATIC ${zki_lzma_copy}/LzmaEnc.c ${zki_lzma_copy}/LzFind.c)
foreach(lib zki_lzma_dec zki_lzma_enc)
  target_include_directories(${lib} SYSTEM PUBLIC ${zki_lzma_copy})
  target_compile_definitions(${lib} PUBLIC _7ZIP_ST)
  # Third-party code: its warnings are not ours to mend.
  target_compile_options(${lib} PRIVATE -w)
  set_target_properties(${lib} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endforeach()
if(ZKI_WINDOWS AND CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
  # The installer spends its time in the decoder.
  target_compile_options(zki_lzma_dec PRIVATE -O2)
endif()
