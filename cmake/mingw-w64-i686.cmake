# Cross build of the 32-bit Windows program (i686) on Debian with MinGW-w64:
#
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The -posix compilers: GoogleTest needs std::mutex, which the -win32 thread
# model (Debian's default) lacks. Programs built here run under wine: the
# tests, and the icon converter that the build itself runs, under wine's
# 32-bit side (package wine32:i386).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)

set(KRI_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KRI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KRI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KRI_MINGW_TRIPLET}-windres)

# Floating point in SSE2 registers, as on x86_64, not in the x87 unit's
# 80-bit ones: with x87, float and double arithmetic carries excess
# precision, so the progress bar's single-precision overflow and the repair's
# exactness checks would judge differently from the 64-bit program. Every
# processor Windows 10 runs on has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Headers and libraries from the MinGW sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KRI_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe that needs only Windows' own DLLs. Without
# CMAKE_LINK_SEARCH_END_STATIC, CMake ends the link line with -Wl,-Bdynamic
# once a found library (ODBC) is on it, and libstdc++-6.dll comes back.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_LINK_SEARCH_START_STATIC ON)
set(CMAKE_LINK_SEARCH_END_STATIC ON)

# add_test, gtest_discover_tests and the build's own custom commands run the
# .exe files under wine, through wine-run.sh, in a wine prefix of the build
# tree's own (made on first use). A missing wine fails at configure time.
find_program(KRI_WINE NAMES wine REQUIRED)
set(KRI_WINEPREFIX "${CMAKE_BINARY_DIR}/wine/prefix")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${KRI_WINEPREFIX}")
