# Cross-compiles the 32-bit Windows build with mingw-w64. It is built but not run: the
# build machines cannot execute 32-bit code, so no emulator is set and tests are off.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VORDA_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
