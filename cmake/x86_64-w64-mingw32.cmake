# Cross build of the 64-bit Windows plug-in (TZMDeEsser.dll) with Debian's mingw-w64, posix threads
# (packages g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64, mingw-w64-x86-64-dev):
#   cmake --preset windows        (or -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake)
# The C and C++ runtimes are linked statically: a module that needs libstdc++-6.dll or
# libgcc_s_seh-1.dll does not load on a machine without them, so the DLL imports only system DLLs.
# Built programs (the tests) run under wine, which CMake and ctest use as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TZM_CROSS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TZM_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TZM_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TZM_CROSS_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TZM_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

find_program(TZM_WINE wine)
if(TZM_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TZM_WINE})
endif()

# Tests are listed when ctest runs, not after each build: the build itself never starts wine (whose
# prefix the test script makes in a temporary folder).
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
