# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model: g++-mingw-w64-x86-64-posix). Use with
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<Qt kit> -DQT_HOST_PATH=/usr ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QX84R_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QX84R_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX84R_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QX84R_MINGW_TRIPLE}-windres)

# Headers, libraries and CMake packages come from the MinGW root and from the
# prefixes given (the pieces of the Windows kit: Qt, GoogleTest), never from the
# Linux system; programs (moc, uic, ...) run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QX84R_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
