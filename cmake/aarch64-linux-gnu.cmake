# Cross build for Linux aarch64 with Debian's cross compiler (g++-aarch64-linux-gnu):
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DBUILD_EDITOR=OFF -DBUILD_TOOLS=OFF -DBUILD_BENCHMARKS=OFF \
#         -DTZM_TEST_SUITES="framework;deesser;host" -DTZM_GTEST_SOURCE_DIR=/usr/src/googletest
# The target's C and C++ runtime come with the cross compiler (/usr/aarch64-linux-gnu). Built test
# programs run under qemu-user (qemu-aarch64, package qemu-user), which CMake and ctest use as the
# emulator, so test discovery and ctest work as in a native build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TZM_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TZM_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TZM_CROSS_TRIPLE}-g++)
set(TZM_CROSS_RUNTIME /usr/${TZM_CROSS_TRIPLE})

set(CMAKE_FIND_ROOT_PATH ${TZM_CROSS_RUNTIME})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TZM_QEMU_AARCH64 qemu-aarch64)
if(TZM_QEMU_AARCH64)
    # -L: the target's dynamic loader and libraries are looked up below the runtime folder.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TZM_QEMU_AARCH64} -L ${TZM_CROSS_RUNTIME})
endif()

# Optional: TZM_AARCH64_LIBRARIES names a folder with Debian's arm64 packages of the editor's and the
# tools' libraries unpacked into it (scripts/aarch64-libraries.sh makes one), for a build of the
# whole plug-in. Its headers come after the cross compiler's own, so that the C library of the
# cross compiler stays the one in use; programs run with its libraries on the loader's path.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TZM_AARCH64_LIBRARIES)
if(TZM_AARCH64_LIBRARIES)
    set(tzm_libdirs ${TZM_AARCH64_LIBRARIES}/usr/lib/${TZM_CROSS_TRIPLE} ${TZM_AARCH64_LIBRARIES}/lib/${TZM_CROSS_TRIPLE})
    list(APPEND CMAKE_FIND_ROOT_PATH ${TZM_AARCH64_LIBRARIES})
    set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TZM_AARCH64_LIBRARIES})
    set(ENV{PKG_CONFIG_LIBDIR}
        ${TZM_AARCH64_LIBRARIES}/usr/lib/${TZM_CROSS_TRIPLE}/pkgconfig:${TZM_AARCH64_LIBRARIES}/usr/share/pkgconfig)
    string(APPEND CMAKE_C_FLAGS_INIT " -idirafter ${TZM_AARCH64_LIBRARIES}/usr/include")
    string(APPEND CMAKE_CXX_FLAGS_INIT " -idirafter ${TZM_AARCH64_LIBRARIES}/usr/include")
    foreach(dir ${tzm_libdirs})
        foreach(kind EXE SHARED MODULE)
            string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -L${dir} -Wl,-rpath-link,${dir}")
        endforeach()
    endforeach()
    if(TZM_QEMU_AARCH64)
        list(JOIN tzm_libdirs ":" tzm_path)
        list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=${tzm_path})
    endif()
endif()
