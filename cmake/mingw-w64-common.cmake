# What the MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and KRI_MINGW_TRIPLET first, then includes this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KRI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KRI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KRI_MINGW_TRIPLET}-windres)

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
