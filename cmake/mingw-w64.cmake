# Cross-compiling for 64-bit Windows with Debian's mingw-w64, for the Qt-free part of the tree:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKLT_CORE_ONLY=ON
# and for the window, against the Qt that scripts/build-qt-windows.sh builds with this same file.
#
# The posix thread model's compilers (g++-mingw-w64-x86-64-posix): the win32 model's GCC 12 has
# no std::thread or std::mutex, and Qt's DLLs are built against the posix model's libstdc++, which
# the installer ships beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
