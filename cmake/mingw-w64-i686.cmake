# Cross build of the 32-bit Windows program (i686) on Debian with MinGW-w64:
#
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The -posix compilers: GoogleTest needs std::mutex, which the -win32 thread
# model (Debian's default) lacks. Programs built here run under wine: the
# tests, and the icon converter that the build itself runs, under wine's
# 32-bit side (package wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR X86)
set(KRI_MINGW_TRIPLET i686-w64-mingw32)

# Floating point in SSE2 registers, as on x86_64, not in the x87 unit's
# 80-bit ones: with x87, float and double arithmetic carries excess
# precision, so the progress bar's single-precision overflow and the repair's
# exactness checks would judge differently from the 64-bit program. Every
# processor Windows 10 runs on has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
