# Cross build for 32-bit Windows, win32 thread model: a runtime without
# winpthread, but also without std::thread. Only the launcher image is built
# with it (see programs/launcher/CMakeLists.txt).
set(ZKI_MINGW_THREAD_MODEL win32)
set(ZKI_WIN32_THREAD_MODEL ON)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
