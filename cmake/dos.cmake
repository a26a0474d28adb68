# The DOS programs (MERVOX.COM, MERVOX2.COM and, with the tests, the test
# programs), built by a sub-build with cmake/dos-toolchain.cmake into
# build/dos/, as part of the normal build. It compiles every core source
# the DOS programs use (with the tests also the simulated adapter's
# tools/mervox_simulated.cpp, for MERVOXS.COM) with the DOS flags (-Werror
# among them), so nothing the DOS programs cannot take creeps into the
# core. g++ -m16 needs the 32-bit C++ headers of g++-multilib; when they
# are missing the DOS programs are skipped with a message saying so.
include(${CMAKE_CURRENT_LIST_DIR}/sub_build.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/dos_flags.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/distribution.cmake)

set(_dos_skip_reason "")
if(MERVOX_DOS)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(_dos_cxx ${CMAKE_CXX_COMPILER})
  else()
    find_program(_dos_cxx NAMES g++)
  endif()
  find_program(_dos_cc NAMES gcc)
  find_program(_dos_ld NAMES ld)
  if(NOT _dos_cxx OR NOT _dos_cc OR NOT _dos_ld)
    set(_dos_skip_reason "g++, gcc or ld not found")
  else()
    set(_probe ${CMAKE_BINARY_DIR}/CMakeFiles/dos_probe.cpp)
    file(WRITE ${_probe} "#include <cstdint>\n#include <type_traits>\n"
                         "static_assert(sizeof(int32_t) == 4);\nint probe() { return 0; }\n")
    execute_process(
      COMMAND ${_dos_cxx} ${MERVOX_REALMODE_FLAGS} ${MERVOX_CORE_FLAGS} -c ${_probe} -o ${_probe}.o
      RESULT_VARIABLE _probe_result ERROR_VARIABLE _probe_error OUTPUT_QUIET)
    if(NOT _probe_result EQUAL 0)
      string(REGEX REPLACE "\n.*" "" _probe_error "${_probe_error}")
      set(_dos_skip_reason
          "g++ -m16 cannot compile freestanding C++ here (${_probe_error}); install g++-multilib")
    endif()
  endif()
endif()

mervox_sub_build(dos "DOS programs" SKIP_REASON "${_dos_skip_reason}"
  TOOLCHAIN ${CMAKE_SOURCE_DIR}/cmake/dos-toolchain.cmake
  ARGS -DMERVOX_DOS_CXX=${_dos_cxx} -DMERVOX_DOS_CC=${_dos_cc})

if(MERVOX_DOS_PROGRAMS)
  # The distribution: build/dos/ holds the shipped programs, MERVOX.TXT
  # (the manual with DOS line ends) and FILE_ID.DIZ (the archive's
  # description, as DOS archives carry one), and build/MERVOX10.ZIP (for
  # version 1.0: an 8.3 name with the version) holds exactly those files
  # and the demo game DEMO\ (cmake/distribution.cmake).
  # The test programs beside them in a build with the tests (MERVOXS.COM,
  # RUN.COM, HOOK.COM, PTEST.COM, SEARCHT.COM) are not shipped.
  set(MERVOX_DOS_ZIP
      ${CMAKE_BINARY_DIR}/MERVOX${PROJECT_VERSION_MAJOR}${PROJECT_VERSION_MINOR}.ZIP)
  configure_file(${CMAKE_SOURCE_DIR}/docs/file_id.diz.in ${MERVOX_DOS_DIR}/FILE_ID.DIZ
                 @ONLY NEWLINE_STYLE DOS)
  mervox_program_files(_dos_shipped dos)
  mervox_distribution(dos_zip ${MERVOX_DOS_DIR} ${MERVOX_DOS_ZIP} dos_programs
                      ${_dos_shipped} FILE_ID.DIZ)
endif()
