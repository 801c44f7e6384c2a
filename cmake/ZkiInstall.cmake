# What `cmake --install` puts where, and the Debian package CPack makes of it.
#
#   bin/zki                            the tool
#   libexec/zki/launcher, VXInstall    the native stubs (zki package --native)
#   share/zki/win32/launcher.exe,      the x86 Windows stubs (zki package), taken
#                   VXInstall.exe      from the build named by ZKI_WINDOWS_BUILD_DIR
#   share/zki/win64/launcher.exe,      the x64 Windows stubs (zki package --arch x64),
#                   VXInstall.exe      from the build named by ZKI_WINDOWS64_BUILD_DIR
#   share/man/man1/zki.1.gz            the manual page (programs/zki/zki.1)
#   share/doc/zki/copyright            the licences (packaging/copyright)
#   share/zki/examples/hello/          the example payload and its package file
#                                      (examples/hello), for the README's quick start
#
# zki finds its stubs relative to the directory it runs from, so the tree
# works under any prefix and after it is moved. A Windows build installs
# bin/zki.exe and its own launcher and installer in share/zki/win32 (x86)
# or share/zki/win64 (x64).
#
# Included at the end of the top-level CMakeLists.txt, once every target
# exists.

if(ZKI_WINDOWS)
  install(TARGETS zki RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS VXInstall RUNTIME DESTINATION ${ZKI_INSTALL_NATIVE_STUBS_DIR})
  get_target_property(launcher_type launcher TYPE)
  if(launcher_type STREQUAL "EXECUTABLE")
    install(TARGETS launcher RUNTIME DESTINATION ${ZKI_INSTALL_NATIVE_STUBS_DIR})
  else()
    # The image built with the win32 thread model (programs/launcher/CMakeLists.txt).
    install(PROGRAMS ${PROJECT_BINARY_DIR}/programs/launcher/launcher.exe DESTINATION ${ZKI_INSTALL_NATIVE_STUBS_DIR})
  endif()
  return()
endif()

# zki_windows_stubs(BUILD_DIR VARIABLE_NAME DESTINATION): the launcher and
# installer of the Windows build BUILD_DIR go to DESTINATION. That build is a
# build of its own: the install says which stub is missing and how to make
# it, before it copies anything.
function(zki_windows_stubs build_dir variable destination)
  set(stubs ${build_dir}/programs/launcher/launcher.exe ${build_dir}/programs/installer/VXInstall.exe)
  install(CODE "
    foreach(stub ${stubs})
      if(NOT EXISTS \"\${stub}\")
        message(FATAL_ERROR \"\${stub} is missing: build that Windows flavour first \"
                            \"(cmake --build ${build_dir}), or configure this build \"
                            \"with an empty ${variable} to install without its stubs\")
      endif()
    endforeach()")
  install(PROGRAMS ${stubs} DESTINATION ${destination})
endfunction()

if(ZKI_WINDOWS_BUILD_DIR)
  zki_windows_stubs(${ZKI_WINDOWS_BUILD_DIR} ZKI_WINDOWS_BUILD_DIR ${ZKI_INSTALL_WINDOWS_STUBS_DIR})
endif()
if(ZKI_WINDOWS64_BUILD_DIR)
  zki_windows_stubs(${ZKI_WINDOWS64_BUILD_DIR} ZKI_WINDOWS64_BUILD_DIR ${ZKI_INSTALL_WINDOWS64_STUBS_DIR})
endif()

install(TARGETS zki RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS launcher VXInstall RUNTIME DESTINATION ${ZKI_INSTALL_NATIVE_STUBS_DIR})

# The manual page, compressed the way man pages are shipped (no name or time
# in the gzip header, so the same page gives the same bytes).
find_program(ZKI_GZIP gzip)
set(man_page ${PROJECT_SOURCE_DIR}/programs/zki/zki.1)
if(ZKI_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/zki.1.gz
    COMMAND ${ZKI_GZIP} -9 -n -c ${man_page} > ${PROJECT_BINARY_DIR}/zki.1.gz
    DEPENDS ${man_page}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(zki_man_page ALL DEPENDS ${PROJECT_BINARY_DIR}/zki.1.gz)
  set(man_page ${PROJECT_BINARY_DIR}/zki.1.gz)
endif()
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licences: zki's own (MIT) and those of what it compiles in, where a
# Debian package keeps them.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zki)

# The example the README's quick start packages. It goes beside the stubs
# rather than under share/doc, which minimal systems leave out of what dpkg
# unpacks.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/hello DESTINATION ${CMAKE_INSTALL_DATADIR}/zki/examples)

# --- Debian package: the deb target ------------------------------------------
# `cmake --build build/native --target deb` builds what is missing and makes
# zki_<version>_<architecture>.deb in the build tree; `cpack --config
# build/native/CPackConfigDeb.cmake` makes it from what is built. (CPack's
# usual CPackConfig.cmake would claim the target name "package", which is
# the library of package/.)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zki)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds self-extracting installation packages for Windows")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "zki makes, lists, tests and extracts archives, and builds installation"
  "packages: a launcher image followed by an archive holding the installer and"
  "one holding the files to install. The package carries the launcher and the"
  "installer for 32- and 64-bit Windows and for this system.")
set(ZKI_PACKAGE_MAINTAINER "zki maintainers" CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${ZKI_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zki_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
# The package's dependencies come from the libraries zki links when
# dpkg-shlibdeps (dpkg-dev) is there to read them.
find_program(ZKI_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ZKI_FILE_PROGRAM file)
if(ZKI_DPKG_SHLIBDEPS AND ZKI_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
# The file times in the package: SOURCE_DATE_EPOCH, from the environment of
# cpack or else the build's (cmake/ZkiReproducible.cmake). CPack writes every
# file as root's.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackReproducible.cmake)
set(CPACK_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackConfigDeb.cmake)
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackSourceConfigDeb.cmake)
include(CPack)
add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${CPACK_OUTPUT_CONFIG_FILE} -B ${PROJECT_BINARY_DIR}
  COMMENT "Making the Debian package"
  VERBATIM)
add_dependencies(deb zki launcher VXInstall)
if(TARGET zki_man_page)
  add_dependencies(deb zki_man_page)
endif()
