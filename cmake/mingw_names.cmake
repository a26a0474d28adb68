# The names Debian's mingw-w64 gives its 64-bit C++ compiler (the plain
# name is an alternative pointing at one of the others), for the build that
# looks for it (cmake/windows.cmake) and the toolchain that uses it.
set(MERVOX_MINGW_CXX_NAMES
    x86_64-w64-mingw32-g++ x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-win32)
