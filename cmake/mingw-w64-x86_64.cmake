# Cross-compiles the Windows build with mingw-w64 (the -posix variant: its libstdc++ has
# std::thread and std::mutex). Programs are run under Wine: ctest uses wine64 as the
# emulator, so the 64-bit build is the one that is tested.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORDA_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
