# Every program, defined once: the core sources it is made of. A platform's
# build makes a program by adding one platform: the files of its folder
# platform/NAME/ (every .cpp and .S there), platform/console_text.cpp and
# platform/install_section.cpp.
# Which programs a platform's build makes, and under which file names, is
# said in that build:
#
#   host     CMakeLists.txt                 build/mervox2, build/mervox
#   fault    tests/fault/CMakeLists.txt     build/fault/mervox2, build/fault/mervox
#   dos      platform/dos/CMakeLists.txt    build/dos/MERVOX2.COM, MERVOX.COM, MERVOXS.COM
#   windows  platform/windows/CMakeLists.txt  build/windows/mervox2.exe, mervox.exe
#
# Every header is named from the project's root ("platform/platform.h",
# "engine/search.h"). The one header a core source takes from the platform's
# own folder is scan.h, the search's inner loops: a build puts exactly one
# platform folder on the include path, beside the root. Code that several
# platforms share lives in a folder of its own or beside platform.h
# (platform/x86_64/, the x86-64 scan; platform/posix/, the streams of the
# host and the fault platform; platform/read_ahead.h and file_table.h, the
# hosts' files), which they include by that name; no platform folder
# includes another's files.
get_filename_component(MERVOX_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/core_flags.cmake)

# The search alone (the fuzz target and the benchmarks take it), the whole
# patch engine, and the front ends' shared walk.
set(MERVOX_SEARCH_SOURCES
  ${MERVOX_ROOT}/engine/template_set.cpp
  ${MERVOX_ROOT}/engine/search.cpp
)
set(MERVOX_ENGINE_SOURCES ${MERVOX_SEARCH_SOURCES} ${MERVOX_ROOT}/engine/dialogue.cpp)
set(MERVOX_FRONT_END_SOURCES ${MERVOX_ENGINE_SOURCES} ${MERVOX_ROOT}/tools/walk.cpp)

# MERVOX2, the high-sensitivity patch.
set(MERVOX_PROGRAM_mervox2 ${MERVOX_FRONT_END_SOURCES} ${MERVOX_ROOT}/tools/mervox2.cpp)
# MERVOX on the PC's game port at 0x201: MERVOX.COM.
set(MERVOX_PROGRAM_mervox ${MERVOX_FRONT_END_SOURCES} ${MERVOX_ROOT}/tools/mervox.cpp
    ${MERVOX_ROOT}/tools/mervox_hardware.cpp)
# MERVOX on the simulated adapter: every host, and MERVOXS.COM, the DOS
# build whose calibration comes out the same on every run.
set(MERVOX_PROGRAM_mervox_simulated ${MERVOX_FRONT_END_SOURCES} ${MERVOX_ROOT}/tools/mervox.cpp
    ${MERVOX_ROOT}/tools/mervox_simulated.cpp)
set(MERVOX_PROGRAMS mervox2 mervox mervox_simulated)

# Every core source once, for the check that compiles them with DOS flags.
set(MERVOX_CORE_SOURCES)
foreach(program ${MERVOX_PROGRAMS})
  list(APPEND MERVOX_CORE_SOURCES ${MERVOX_PROGRAM_${program}})
endforeach()
list(REMOVE_DUPLICATES MERVOX_CORE_SOURCES)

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

# mervox_add_program(TARGET PROGRAM PLATFORM): the executable TARGET, program
# PROGRAM on platform PLATFORM.
function(mervox_add_program target program platform)
  if(NOT DEFINED MERVOX_PROGRAM_${program})
    message(FATAL_ERROR "no program ${program}; the programs are: ${MERVOX_PROGRAMS}")
  endif()
  mervox_platform_sources(${platform} platform_sources)
  add_executable(${target} ${MERVOX_PROGRAM_${program}} ${platform_sources})
  mervox_use_platform(${target} ${platform})
  mervox_core_rules(${target})
endfunction()
