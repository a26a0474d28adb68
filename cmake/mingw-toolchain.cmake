# Toolchain for the Windows programs: mingw-w64's x86_64-w64-mingw32-g++,
# linked statically, so that mervox2.exe and mervox.exe need no DLL beyond
# those of Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

include(${CMAKE_CURRENT_LIST_DIR}/mingw_names.cmake)
if(NOT MERVOX_MINGW_CXX)
  find_program(MERVOX_MINGW_CXX NAMES ${MERVOX_MINGW_CXX_NAMES} REQUIRED)
endif()
set(CMAKE_CXX_COMPILER ${MERVOX_MINGW_CXX})
find_program(CMAKE_RC_COMPILER NAMES x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
