# Cross-compiles for 64-bit Windows with Debian's mingw-w64. The -posix compilers: Qt needs the
# C++ threads that only their thread model gives.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TRESOMAT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRESOMAT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRESOMAT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRESOMAT_MINGW_TRIPLE}-windres)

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
