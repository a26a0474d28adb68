# mervox_sub_build(PLATFORM WHAT SKIP_REASON reason TOOLCHAIN file [ARGS arg...]):
# the programs of PLATFORM (WHAT names them in messages, "DOS programs"),
# built by a sub-build of platform/PLATFORM/ with its own toolchain into
# build/PLATFORM/, as the target PLATFORM_programs of the normal build.
# The option MERVOX_<PLATFORM> (CMakeLists.txt) leaves them out on purpose;
# a SKIP_REASON (no compiler) leaves them out with a warning saying why.
# Sets MERVOX_<PLATFORM>_DIR, MERVOX_<PLATFORM>_PROGRAMS (ON when they are
# built) and MERVOX_<PLATFORM>_SKIP_REASON. The sub-build is passed the
# project's root, MERVOX_TESTS and ARGS; it makes the programs the records
# of cmake/programs.cmake give PLATFORM.
include_guard(GLOBAL)
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/programs.cmake)

function(mervox_sub_build platform what)
  cmake_parse_arguments(arg "" "SKIP_REASON;TOOLCHAIN" "ARGS" ${ARGN})
  string(TOUPPER ${platform} upper)
  set(dir ${CMAKE_BINARY_DIR}/${platform})
  set(MERVOX_${upper}_DIR ${dir} PARENT_SCOPE)
  set(MERVOX_${upper}_PROGRAMS OFF PARENT_SCOPE)
  if(NOT MERVOX_${upper})
    set(MERVOX_${upper}_SKIP_REASON "MERVOX_${upper} is OFF" PARENT_SCOPE)
    message(STATUS "${what} skipped: MERVOX_${upper} is OFF")
    return()
  endif()
  set(MERVOX_${upper}_SKIP_REASON "${arg_SKIP_REASON}" PARENT_SCOPE)
  if(arg_SKIP_REASON)
    message(WARNING "${what} skipped: ${arg_SKIP_REASON}")
    return()
  endif()
  set(MERVOX_${upper}_PROGRAMS ON PARENT_SCOPE)
  mervox_programs(programs ${platform})
  set(byproducts)
  foreach(program ${programs})
    mervox_program_file(file ${program} ${platform})
    list(APPEND byproducts ${dir}/${file})
  endforeach()
  ExternalProject_Add(${platform}_programs
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/platform/${platform}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${arg_TOOLCHAIN}
      -DMERVOX_ROOT=${CMAKE_SOURCE_DIR}
      -DMERVOX_TESTS=${MERVOX_TESTS}
      ${arg_ARGS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${byproducts})
  mervox_program_files(shipped ${platform})
  list(JOIN shipped ", " shipped)
  message(STATUS "${what}: ${dir}/${shipped}")
endfunction()
