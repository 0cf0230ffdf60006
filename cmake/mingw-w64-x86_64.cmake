# Cross build for Windows x64 with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the
# threads model with std::thread and std::mutex). The programs are plain PE files that
# need no DLL beyond Windows' own: the C++ runtime, libgcc and winpthread are linked in.
# Wine runs them here (wine64), for tests and for gtest's test list.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes the static archive of every library that has one: libstdc++, libgcc and
# winpthread come inside the program, while the system's DLLs are reached through their
# import libraries as always.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows 10 and later: every call of the platform layer is declared.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")

find_program(FERROLAN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(FERROLAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FERROLAN_WINE})
endif()
