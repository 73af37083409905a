# Cross-compiles for 64-bit Windows with Debian's mingw-w64, for Tresomat and for the Qt it links
# in alike. The -posix compilers: Qt needs the C++ threads that only their thread model gives.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TRESOMAT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRESOMAT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRESOMAT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRESOMAT_MINGW_TRIPLE}-windres)

# The Windows flags, in this one place: hardened as far as MinGW-w64 goes. The stack protector
# and the checked string and memory functions of _FORTIFY_SOURCE=2 (MinGW-w64's own, since its
# version 8); ASLR with high-entropy addresses and DEP are the linker's defaults. Control Flow
# Guard would need a compiler that Debian's MinGW-w64 does not offer. Programs carry MinGW's
# runtime (libgcc, libstdc++, winpthread) linked in, since Windows has none of it, and no link
# time in their header, so that two builds give the same file. The Windows tests check all of it.
# Every function and datum in a section of its own, and the program's link drops the sections
# that nothing reaches: most of a static Qt is never called by a small program.
set(CMAKE_C_FLAGS_INIT "-fstack-protector-strong -D_FORTIFY_SOURCE=2 -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-fstack-protector-strong -D_FORTIFY_SOURCE=2 -ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fstack-protector-strong -static -Wl,--no-insert-timestamp -Wl,--gc-sections")

# Libraries, headers and packages come from the MinGW root and from the cross-built Qt, never
# from this Linux machine; programs (moc, rcc, uic) come from the machine's own Qt.
set(CMAKE_FIND_ROOT_PATH /usr/${TRESOMAT_MINGW_TRIPLE})
if(TRESOMAT_WINDOWS_QT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${TRESOMAT_WINDOWS_QT})
    list(APPEND CMAKE_PREFIX_PATH ${TRESOMAT_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
