# The Windows programs (mervox2.exe, mervox.exe, and with the tests the wine
# suite's helpers), cross-built with mingw-w64 by a sub-build with
# cmake/mingw-toolchain.cmake into build/windows/, as part of the normal
# build, and build/mervox-VERSION-win64.zip holding the two programs,
# MERVOX.TXT and the demo game DEMO\. Without x86_64-w64-mingw32-g++ they
# are skipped with a message saying so.
include(${CMAKE_CURRENT_LIST_DIR}/sub_build.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/distribution.cmake)

set(_windows_skip_reason "")
if(MERVOX_WINDOWS)
  include(${CMAKE_CURRENT_LIST_DIR}/mingw_names.cmake)
  find_program(MERVOX_MINGW_CXX NAMES ${MERVOX_MINGW_CXX_NAMES})
  if(NOT MERVOX_MINGW_CXX OR NOT EXISTS "${MERVOX_MINGW_CXX}")
    set(_windows_skip_reason
        "x86_64-w64-mingw32-g++ not found; install g++-mingw-w64-x86-64-posix")
  endif()
endif()

mervox_sub_build(windows "Windows programs" SKIP_REASON "${_windows_skip_reason}"
  TOOLCHAIN ${CMAKE_SOURCE_DIR}/cmake/mingw-toolchain.cmake
  ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DMERVOX_MINGW_CXX=${MERVOX_MINGW_CXX}
    # No link time in the PE header: the zip of one commit is the same bytes
    # on every clean build.
    -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-Wl,--no-insert-timestamp)

if(MERVOX_WINDOWS_PROGRAMS)
  # The distribution: the shipped programs, MERVOX.TXT (its section 8 is
  # about Windows) and the demo, named with the version and the
  # architecture.
  set(MERVOX_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/mervox-${PROJECT_VERSION}-win64.zip)
  mervox_program_files(_windows_shipped windows)
  mervox_distribution(windows_zip ${MERVOX_WINDOWS_DIR} ${MERVOX_WINDOWS_ZIP} windows_programs
                      ${_windows_shipped})
endif()
