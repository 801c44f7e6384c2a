# The shared part of the Windows cross builds with Debian's MinGW-w64
# toolchains. The including file sets ZKI_MINGW_TRIPLET (i686-w64-mingw32 or
# x86_64-w64-mingw32) and ZKI_MINGW_PROCESSOR. The posix thread model is the
# default (the zki tool needs std::thread); the *-win32.cmake files select
# the win32 model, which only the launcher image is built with (see
# programs/launcher/CMakeLists.txt).
if(NOT ZKI_MINGW_THREAD_MODEL)
  set(ZKI_MINGW_THREAD_MODEL posix)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZKI_MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${ZKI_MINGW_TRIPLET}-gcc-${ZKI_MINGW_THREAD_MODEL})
set(CMAKE_CXX_COMPILER ${ZKI_MINGW_TRIPLET}-g++-${ZKI_MINGW_THREAD_MODEL})
set(CMAKE_RC_COMPILER ${ZKI_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZKI_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
