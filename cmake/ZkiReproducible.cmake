# Reproducible builds: one commit gives the same bytes in every build tree,
# at any time. Every image that travels (launcher.exe, VXInstall.exe and
# zki.exe of both Windows flavours, the native zki, the Debian package) is
# a function of the sources alone:
#
#   time    The PE header's time stamp is ZKI_SOURCE_DATE_EPOCH. Binutils'
#           PE linker (2.40) writes the SOURCE_DATE_EPOCH of its environment
#           there in place of the clock, and computes the header's checksum
#           over the image it writes, so the linker runs with that variable
#           set (a linker launcher). CPack's DEB generator takes the file
#           times of the package from the same variable
#           (CPACK_PROJECT_CONFIG_FILE below sets it for a cpack run that
#           has none).
#   place   -ffile-prefix-map writes the source tree as "." and the build
#           tree as "build" wherever the compiler would record a path
#           (__FILE__, debug information).
#   order   Sources are listed by name in the CMake files, never globbed,
#           so the linker sees its objects in one order.
#
# ZKI_SOURCE_DATE_EPOCH is, in this order: the value given with -D (the
# launcher's win32-threads build gets its parent's), the SOURCE_DATE_EPOCH
# of the configure step's environment, the time of the commit when the
# sources are a git checkout, else kZkiFallbackEpoch. It is fixed when the
# tree is configured: a new commit takes effect at the next configure.
#
# Included by the top-level CMakeLists.txt after project(), before any target.

# 2024-01-01 00:00:00 UTC: a tree without git and without SOURCE_DATE_EPOCH.
set(kZkiFallbackEpoch 1704067200)

if(NOT ZKI_SOURCE_DATE_EPOCH)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ZKI_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  else()
    find_package(Git QUIET)
    if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE ZKI_SOURCE_DATE_EPOCH
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET)
    endif()
    if(NOT ZKI_SOURCE_DATE_EPOCH)
      set(ZKI_SOURCE_DATE_EPOCH ${kZkiFallbackEpoch})
    endif()
  endif()
endif()
if(NOT ZKI_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not \"${ZKI_SOURCE_DATE_EPOCH}\"")
endif()

set(ZKI_PREFIX_MAP_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # The build tree first: it may lie inside the source tree, and the
  # compiler tries the last prefix given first.
  set(ZKI_PREFIX_MAP_OPTIONS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  add_compile_options(${ZKI_PREFIX_MAP_OPTIONS})
endif()

# zki_keep_build_paths(): the directories added after it compile with
# their real paths. For what is never shipped (the tests), which finds the
# source tree through __FILE__ (tests/support/Fixtures.cpp).
macro(zki_keep_build_paths)
  get_directory_property(zki_compile_options COMPILE_OPTIONS)
  if(ZKI_PREFIX_MAP_OPTIONS)
    list(REMOVE_ITEM zki_compile_options ${ZKI_PREFIX_MAP_OPTIONS})
  endif()
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${zki_compile_options}")
endmacro()

if(ZKI_WINDOWS)
  foreach(language C CXX)
    set(CMAKE_${language}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ZKI_SOURCE_DATE_EPOCH})
  endforeach()
endif()

# What cmake --install creates without being told, the same under any umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Read by cpack when it runs (CPACK_PROJECT_CONFIG_FILE in ZkiInstall.cmake):
# the package's file times, unless the caller set its own.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackReproducible.cmake
     CONTENT "# Written by cmake/ZkiReproducible.cmake: the file times of the package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${ZKI_SOURCE_DATE_EPOCH})
endif()
")
