# Every program, defined once: the parts it is made of. A platform's build
# makes a program by adding one platform: the part "platform", the files of
# its folder platform/NAME/ (every .cpp and .S there),
# platform/console_text.cpp and platform/install_section.cpp. Which
# programs a platform's build makes, and under which file names, is said in
# that build:
#
#   host     CMakeLists.txt                 build/mervox2, build/mervox
#   fault    tests/fault/CMakeLists.txt     build/fault/mervox2, build/fault/mervox
#   dos      platform/dos/CMakeLists.txt    build/dos/MERVOX2.COM, MERVOX.COM, MERVOXS.COM
#   windows  platform/windows/CMakeLists.txt  build/windows/mervox2.exe, mervox.exe
#
# Each part is compiled once per platform, as the OBJECT library
# mervox_PART_PLATFORM, whichever programs and tests link it.
#
# Every header is named from the project's root ("platform/platform.h",
# "engine/search.h"). The headers a core source takes from the platform's
# own folder are scan.h, the search's inner loops, and names.h, whether
# names are UTF-8: a build puts exactly one
# platform folder on the include path, beside the root. Code that several
# platforms share lives in a folder of its own or beside platform.h
# (platform/x86_64/, the x86-64 scan; platform/posix/, the streams of the
# host and the fault platform; platform/read_ahead.h and file_table.h, the
# hosts' files), which they include by that name; no platform folder
# includes another's files.
get_filename_component(MERVOX_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/core_flags.cmake)

# The search alone (the search tests, the fuzz target and the benchmarks
# take it), the rest of the patch engine, and the front ends' shared walk.
set(MERVOX_PART_search ${MERVOX_ROOT}/engine/template_set.cpp ${MERVOX_ROOT}/engine/search.cpp)
set(MERVOX_PART_dialogue ${MERVOX_ROOT}/engine/dialogue.cpp)
set(MERVOX_PART_walk ${MERVOX_ROOT}/tools/walk.cpp)
# Each program's entry and profile; MERVOX's calibration on the PC's game
# port at 0x201, or on the simulated adapter.
set(MERVOX_PART_mervox2 ${MERVOX_ROOT}/tools/mervox2.cpp)
set(MERVOX_PART_mervox ${MERVOX_ROOT}/tools/mervox.cpp)
set(MERVOX_PART_hardware ${MERVOX_ROOT}/tools/mervox_hardware.cpp)
set(MERVOX_PART_simulated ${MERVOX_ROOT}/tools/mervox_simulated.cpp)
set(MERVOX_SEARCH_SOURCES ${MERVOX_PART_search})

# MERVOX2, the high-sensitivity patch.
set(MERVOX_PROGRAM_mervox2 search dialogue walk mervox2)
# MERVOX on the PC's game port: MERVOX.COM.
set(MERVOX_PROGRAM_mervox search dialogue walk mervox hardware)
# MERVOX on the simulated adapter: every host, and MERVOXS.COM, the DOS
# build whose calibration comes out the same on every run.
set(MERVOX_PROGRAM_mervox_simulated search dialogue walk mervox simulated)
set(MERVOX_PROGRAMS mervox2 mervox mervox_simulated)

# mervox_platform_sources(NAME VAR): the sources of platform NAME.
function(mervox_platform_sources name var)
  file(GLOB sources CONFIGURE_DEPENDS ${MERVOX_ROOT}/platform/${name}/*.cpp
       ${MERVOX_ROOT}/platform/${name}/*.S)
  if(NOT sources)
    message(FATAL_ERROR "platform/${name}/ holds no sources")
  endif()
  set(${var} ${MERVOX_ROOT}/platform/console_text.cpp ${MERVOX_ROOT}/platform/install_section.cpp
      ${sources} PARENT_SCOPE)
endfunction()

# mervox_use_platform(TARGET NAME): the include path of a target built on
# platform NAME.
function(mervox_use_platform target name)
  target_include_directories(${target} PRIVATE ${MERVOX_ROOT} ${MERVOX_ROOT}/platform/${name})
endfunction()

# mervox_objects(VAR PLATFORM PART...): the object files of the PARTs (and
# "platform") on PLATFORM, in that order, for a target's sources; each
# part's OBJECT library is made on first use.
function(mervox_objects var platform)
  set(objects)
  foreach(part ${ARGN})
    set(library mervox_${part}_${platform})
    if(NOT TARGET ${library})
      if(part STREQUAL "platform")
        mervox_platform_sources(${platform} sources)
      elseif(DEFINED MERVOX_PART_${part})
        set(sources ${MERVOX_PART_${part}})
      else()
        message(FATAL_ERROR "no part ${part}")
      endif()
      add_library(${library} OBJECT ${sources})
      mervox_use_platform(${library} ${platform})
      mervox_core_rules(${library})
    endif()
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  set(${var} ${objects} PARENT_SCOPE)
endfunction()

# mervox_add_program(TARGET PROGRAM PLATFORM): the executable TARGET, program
# PROGRAM on platform PLATFORM.
function(mervox_add_program target program platform)
  if(NOT DEFINED MERVOX_PROGRAM_${program})
    message(FATAL_ERROR "no program ${program}; the programs are: ${MERVOX_PROGRAMS}")
  endif()
  mervox_objects(objects ${platform} ${MERVOX_PROGRAM_${program}} platform)
  add_executable(${target} ${objects})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()
