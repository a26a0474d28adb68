# The Windows programs (mervox2.exe, mervox.exe, and with the tests the wine
# suite's helpers), cross-built with mingw-w64
# by a sub-build with cmake/mingw-toolchain.cmake into build/windows/, as
# part of the normal build, and build/mervox-VERSION-win64.zip holding the
# two programs and MERVOX.TXT. Without x86_64-w64-mingw32-g++ they are skipped
# with a message saying so.
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/distribution.cmake)

option(MERVOX_WINDOWS "Build the Windows programs (needs g++-mingw-w64-x86-64)" ON)

set(MERVOX_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(MERVOX_WINDOWS_PROGRAMS OFF)
set(MERVOX_WINDOWS_SKIP_REASON "")

if(NOT MERVOX_WINDOWS)
  set(MERVOX_WINDOWS_SKIP_REASON "MERVOX_WINDOWS is OFF")
else()
  include(${CMAKE_CURRENT_LIST_DIR}/mingw_names.cmake)
  find_program(MERVOX_MINGW_CXX NAMES ${MERVOX_MINGW_CXX_NAMES})
  if(NOT MERVOX_MINGW_CXX OR NOT EXISTS "${MERVOX_MINGW_CXX}")
    set(MERVOX_WINDOWS_SKIP_REASON
        "x86_64-w64-mingw32-g++ not found; install g++-mingw-w64-x86-64-posix")
  endif()
endif()

if(NOT MERVOX_WINDOWS)
  message(STATUS "Windows programs skipped: ${MERVOX_WINDOWS_SKIP_REASON}")
elseif(MERVOX_WINDOWS_SKIP_REASON)
  message(WARNING "Windows programs skipped: ${MERVOX_WINDOWS_SKIP_REASON}")
else()
  set(MERVOX_WINDOWS_PROGRAMS ON)
  set(_windows_byproducts ${MERVOX_WINDOWS_DIR}/mervox2.exe ${MERVOX_WINDOWS_DIR}/mervox.exe)
  if(MERVOX_TESTS)
    list(APPEND _windows_byproducts ${MERVOX_WINDOWS_DIR}/test/hold.exe
         ${MERVOX_WINDOWS_DIR}/test/wptest.exe ${MERVOX_WINDOWS_DIR}/test/searcht.exe)
  endif()
  ExternalProject_Add(windows_programs
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/platform/windows
    BINARY_DIR ${MERVOX_WINDOWS_DIR}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-toolchain.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DMERVOX_ROOT=${CMAKE_SOURCE_DIR}
      -DMERVOX_MINGW_CXX=${MERVOX_MINGW_CXX}
      # No link time in the PE header: the zip of one commit is the same bytes
      # on every clean build.
      -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-Wl,--no-insert-timestamp
      -DMERVOX_VERSION=${PROJECT_VERSION}
      -DMERVOX_TESTS=${MERVOX_TESTS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${_windows_byproducts})
  message(STATUS "Windows programs: ${MERVOX_WINDOWS_DIR}/mervox2.exe, mervox.exe")

  # The distribution: the two programs and MERVOX.TXT (its section 7 is
  # about Windows), named with the version and the architecture.
  set(MERVOX_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/mervox-${PROJECT_VERSION}-win64.zip)
  mervox_distribution(windows_zip ${MERVOX_WINDOWS_DIR} ${MERVOX_WINDOWS_ZIP} windows_programs
                      mervox2.exe mervox.exe)
endif()
