# Cross build of the Windows program (x86_64) on Debian with MinGW-w64:
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The -posix compilers: GoogleTest needs std::mutex, which the -win32 thread
# model (Debian's default) lacks. Programs built here run under wine: the
# tests, and the icon converter that the build itself runs.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(KRI_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
