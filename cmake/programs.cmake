# Every program, defined once, by one record below: the parts it is made
# of, its file names, whether it is shipped. A platform's build makes a
# program by adding one platform: the part "platform", the files of its
# folder platform/NAME/ (every .cpp and .S there) and of the shared folders
# its entry takes whole (SHARED), platform/console_text.cpp and
# platform/install_section.cpp. Every build makes the programs the records
# give it, under the records' names, and the package, the archives and
# their checks take the shipped ones from here:
#
#   linux    CMakeLists.txt                   build/mervox2, build/mervox
#   fault    tests/fault/CMakeLists.txt       build/fault/mervox2, build/fault/mervox
#   dos      platform/dos/CMakeLists.txt      build/dos/MERVOX2.COM, MERVOX.COM, MERVOXS.COM
#   windows  platform/windows/CMakeLists.txt  build/windows/mervox2.exe, mervox.exe
#
# Each part is compiled once per platform, as the OBJECT library
# mervox_PART_PLATFORM, whichever programs and tests link it.
#
# Every header is named from the project's root ("platform/platform.h",
# "engine/search.h"). The headers a core source takes from the platform's
# own folder are named platform_*.h (platform_scan.h, the search's inner
# loops; platform_names.h, platform_files.h, platform_command_line.h,
# platform_console.h), a name no core folder holds, so that a quoted
# include never finds a stray file beside the including one first: a
# build puts one platform's folder on the include path, beside the root,
# with the shared folders its entry names, and no platform_*.h lies in two
# of them. Code that several platforms share lives in a folder of its own
# or beside platform.h (platform/posix/, what every POSIX system has: the
# streams, the directory search, the paths, the files, the timer, the
# console's and the names' answers; platform/x86_64/, the x86-64 scan;
# platform/read_ahead.h and file_table.h, the hosts' files), which they
# include by that name; no platform folder includes another's files.
include_guard(GLOBAL)
get_filename_component(MERVOX_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/core_flags.cmake)

# The search alone (the search tests, the fuzz target and the benchmarks
# take it), the rest of the patch engine, and the front ends' shared walk.
set(MERVOX_PART_search ${MERVOX_ROOT}/engine/template_set.cpp ${MERVOX_ROOT}/engine/search.cpp)
set(MERVOX_PART_dialogue ${MERVOX_ROOT}/engine/dialogue.cpp)
set(MERVOX_PART_walk ${MERVOX_ROOT}/tools/walk.cpp)
# The game port's readers: the PC's game port at 0x201, or the simulated
# adapter. (Each program's own files are the part its record names.)
set(MERVOX_PART_hardware ${MERVOX_ROOT}/tools/mervox_hardware.cpp)
set(MERVOX_PART_simulated ${MERVOX_ROOT}/tools/mervox_simulated.cpp)
set(MERVOX_SEARCH_SOURCES ${MERVOX_PART_search})

# The platforms. A platform is its folder platform/NAME/, its contract
# hook tests/platform/hook_NAME.cpp and its entry here:
#   mervox_platform(NAME NAMES HOST|DOS|WINDOWS [GAME_PORT PART] [HOST_COMPILER] [TEST]
#                   [SHARED folder...] [SHARED_HEADERS folder...])
# NAMES: which of a record's file names its programs take; GAME_PORT: the
# part that reads its game port (a platform without one takes the simulated
# adapter, "simulated"); HOST_COMPILER: built by the host's compiler in the
# main build, its programs in build/ (the host's platform,
# MERVOX_HOST_PLATFORM below) or build/NAME/ (the others are
# sub-builds with their own toolchain, mervox_sub_build in
# cmake/sub_build.cmake); TEST: a platform for the tests, built only with
# them. SHARED: folders platform/FOLDER/ of code several platforms share,
# whose sources and headers it takes as its own; SHARED_HEADERS: such
# folders whose headers alone it takes (its own sources do what their
# sources do).
function(mervox_platform name)
  cmake_parse_arguments(arg "HOST_COMPILER;TEST" "NAMES;GAME_PORT" "SHARED;SHARED_HEADERS"
                        ${ARGN})
  if(NOT arg_NAMES MATCHES "^(HOST|DOS|WINDOWS)$")
    message(FATAL_ERROR "platform ${name}: NAMES is HOST, DOS or WINDOWS")
  endif()
  if(NOT arg_GAME_PORT)
    set(arg_GAME_PORT simulated)
  endif()
  set(MERVOX_PLATFORM_${name}_NAMES ${arg_NAMES} PARENT_SCOPE)
  set(MERVOX_PLATFORM_${name}_GAME_PORT ${arg_GAME_PORT} PARENT_SCOPE)
  set(MERVOX_PLATFORM_${name}_TEST ${arg_TEST} PARENT_SCOPE)
  set(MERVOX_PLATFORM_${name}_SHARED ${arg_SHARED} PARENT_SCOPE)
  set(MERVOX_PLATFORM_${name}_SHARED_HEADERS ${arg_SHARED_HEADERS} PARENT_SCOPE)
  set(platforms ${MERVOX_PLATFORMS} ${name})
  set(MERVOX_PLATFORMS ${platforms} PARENT_SCOPE)
  if(arg_HOST_COMPILER)
    set(platforms ${MERVOX_HOST_COMPILER_PLATFORMS} ${name})
    set(MERVOX_HOST_COMPILER_PLATFORMS ${platforms} PARENT_SCOPE)
  endif()
endfunction()

set(MERVOX_PLATFORMS)
set(MERVOX_HOST_COMPILER_PLATFORMS)
mervox_platform(linux NAMES HOST HOST_COMPILER SHARED posix)
# The game folder in memory, failing on a script (tests/fault); its
# console and its names are a POSIX system's.
mervox_platform(fault NAMES HOST HOST_COMPILER TEST SHARED_HEADERS posix)
# The PC's game port at 0x201. Windows has no game port for a console
# program to reach, and Linux none for a user's program.
mervox_platform(dos NAMES DOS GAME_PORT hardware)
mervox_platform(windows NAMES WINDOWS)
# The host's platform: its programs are build/mervox2 and build/mervox,
# the package installs them, and the host's own tests, the fuzz target and
# the benchmarks are built on it.
set(MERVOX_HOST_PLATFORM linux)

# The programs, one record each:
#   mervox_program(NAME PARTS part... [SOURCES file...] [GAME_PORT platform|PART]
#                  [HOST file] [DOS file] [WINDOWS file] [DESCRIPTION text] [TEST])
# PARTS: what it is made of; SOURCES: its own files (paths from the root),
# the part NAME, which it takes after PARTS and other records may take too;
# GAME_PORT: the part that reads the game port,
# "platform" for the platform's own (its entry's GAME_PORT); HOST, DOS,
# WINDOWS: its file name on the platforms that take that kind of name
# (the DOS name 8.3, in capitals); a platform whose kind of name the
# record leaves out does not build it. DESCRIPTION: what Windows shows
# under Properties > Details. TEST: a test program, built only with the
# tests and never shipped; the others are shipped: installed on Linux and
# put in the DOS and Windows archives, in the order of the records.
function(mervox_program name)
  cmake_parse_arguments(arg "TEST" "GAME_PORT;HOST;DOS;WINDOWS;DESCRIPTION" "PARTS;SOURCES"
                        ${ARGN})
  if(NOT arg_PARTS)
    message(FATAL_ERROR "program ${name} has no PARTS")
  endif()
  if(arg_SOURCES)
    list(TRANSFORM arg_SOURCES PREPEND ${MERVOX_ROOT}/)
    set(MERVOX_PART_${name} ${arg_SOURCES} PARENT_SCOPE)
    list(APPEND arg_PARTS ${name})
  endif()
  if(arg_DOS)
    string(REGEX MATCH "^[A-Z0-9_]+" base "${arg_DOS}")
    string(LENGTH "${base}" length)
    if(NOT arg_DOS STREQUAL "${base}.COM" OR length GREATER 8)
      message(FATAL_ERROR "program ${name}: ${arg_DOS} is no 8.3 name NAME.COM")
    endif()
  endif()
  foreach(field PARTS GAME_PORT HOST DOS WINDOWS DESCRIPTION TEST)
    set(MERVOX_PROGRAM_${name}_${field} "${arg_${field}}" PARENT_SCOPE)
  endforeach()
  set(programs ${MERVOX_PROGRAMS} ${name})
  set(MERVOX_PROGRAMS ${programs} PARENT_SCOPE)
endfunction()

set(MERVOX_PROGRAMS)
mervox_program(mervox2
  PARTS search dialogue walk SOURCES tools/mervox2.cpp
  HOST mervox2 DOS MERVOX2.COM WINDOWS mervox2.exe
  DESCRIPTION "Galmere high sensitivity joystick routine patch")
mervox_program(mervox
  PARTS search dialogue walk SOURCES tools/mervox.cpp GAME_PORT platform
  HOST mervox DOS MERVOX.COM WINDOWS mervox.exe
  DESCRIPTION "Galmere joystick patch")
# MERVOX on the simulated adapter in the DOS build, for the scenarios
# inside DOSBox, which need a calibration that comes out the same on every
# run.
mervox_program(mervox_simulated
  PARTS search dialogue walk mervox GAME_PORT simulated
  DOS MERVOXS.COM TEST)

# mervox_programs(VAR PLATFORM [SHIPPED]): the programs PLATFORM builds, in
# the records' order: those with a name for it, the test programs only
# with the tests (MERVOX_TESTS) and never with SHIPPED.
function(mervox_programs var platform)
  set(names ${MERVOX_PLATFORM_${platform}_NAMES})
  if(NOT names)
    message(FATAL_ERROR "no platform ${platform}; the platforms are: ${MERVOX_PLATFORMS}")
  endif()
  set(found)
  foreach(program ${MERVOX_PROGRAMS})
    if(NOT MERVOX_PROGRAM_${program}_${names})
      continue()
    endif()
    if(MERVOX_PROGRAM_${program}_TEST AND (NOT MERVOX_TESTS OR "SHIPPED" IN_LIST ARGN))
      continue()
    endif()
    list(APPEND found ${program})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# mervox_program_file(VAR PROGRAM PLATFORM): PROGRAM's file name on
# PLATFORM; mervox_program_target(VAR PROGRAM PLATFORM): the same without
# its extension, the name of its target in that platform's build.
function(mervox_program_file var program platform)
  set(${var} ${MERVOX_PROGRAM_${program}_${MERVOX_PLATFORM_${platform}_NAMES}} PARENT_SCOPE)
endfunction()
function(mervox_program_target var program platform)
  mervox_program_file(file ${program} ${platform})
  string(REGEX REPLACE "\\.[^.]*$" "" file "${file}")
  set(${var} ${file} PARENT_SCOPE)
endfunction()

# mervox_program_files(VAR PLATFORM): the file names of the programs
# PLATFORM ships, in the records' order.
function(mervox_program_files var platform)
  mervox_programs(programs ${platform} SHIPPED)
  set(files)
  foreach(program ${programs})
    mervox_program_file(file ${program} ${platform})
    list(APPEND files ${file})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# mervox_platform_sources(NAME VAR): the sources of platform NAME: those
# of its folder, then those of the shared folders it takes (SHARED).
function(mervox_platform_sources name var)
  file(GLOB sources CONFIGURE_DEPENDS ${MERVOX_ROOT}/platform/${name}/*.cpp
       ${MERVOX_ROOT}/platform/${name}/*.S)
  if(NOT sources)
    message(FATAL_ERROR "platform/${name}/ holds no sources")
  endif()
  foreach(folder ${MERVOX_PLATFORM_${name}_SHARED})
    file(GLOB shared CONFIGURE_DEPENDS ${MERVOX_ROOT}/platform/${folder}/*.cpp
         ${MERVOX_ROOT}/platform/${folder}/*.S)
    list(APPEND sources ${shared})
  endforeach()
  set(${var} ${MERVOX_ROOT}/platform/console_text.cpp ${MERVOX_ROOT}/platform/install_section.cpp
      ${sources} PARENT_SCOPE)
endfunction()

# mervox_platform_folders(VAR NAME): the folders of platform NAME's
# include path: its own, then the shared ones it takes. A platform_*.h in
# two of them is an error: the include path would pick one in silence.
function(mervox_platform_folders var name)
  set(folders)
  set(seen)
  foreach(folder ${name} ${MERVOX_PLATFORM_${name}_SHARED}
          ${MERVOX_PLATFORM_${name}_SHARED_HEADERS})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${MERVOX_ROOT}/platform/${folder}
         ${MERVOX_ROOT}/platform/${folder}/platform_*.h)
    foreach(header ${headers})
      if(header IN_LIST seen)
        message(FATAL_ERROR "platform ${name}: ${header} is in two of its folders "
                            "(platform/${name}/ and the shared ones it takes)")
      endif()
      list(APPEND seen ${header})
    endforeach()
    list(APPEND folders ${MERVOX_ROOT}/platform/${folder})
  endforeach()
  set(${var} ${folders} PARENT_SCOPE)
endfunction()

# mervox_use_platform(TARGET NAME [PUBLIC]): the include path of a target
# built on platform NAME (PUBLIC: and of the targets that link it).
function(mervox_use_platform target name)
  set(scope PRIVATE)
  if("PUBLIC" IN_LIST ARGN)
    set(scope PUBLIC)
  endif()
  mervox_platform_folders(folders ${name})
  target_include_directories(${target} ${scope} ${MERVOX_ROOT} ${folders})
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
# PROGRAM on platform PLATFORM: its parts, the part that reads the game
# port, and the platform.
function(mervox_add_program target program platform)
  if(NOT DEFINED MERVOX_PROGRAM_${program}_PARTS)
    message(FATAL_ERROR "no program ${program}; the programs are: ${MERVOX_PROGRAMS}")
  endif()
  set(parts ${MERVOX_PROGRAM_${program}_PARTS})
  set(port ${MERVOX_PROGRAM_${program}_GAME_PORT})
  if(port STREQUAL "platform")
    list(APPEND parts ${MERVOX_PLATFORM_${platform}_GAME_PORT})
  elseif(port)
    list(APPEND parts ${port})
  endif()
  mervox_objects(objects ${platform} ${parts} platform)
  add_executable(${target} ${objects})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()

# mervox_add_programs(PLATFORM [PREFIX text] [DIR folder]): every program
# PLATFORM builds, as targets named PREFIX and the file name without its
# extension, the executables named so (in DIR when given).
function(mervox_add_programs platform)
  cmake_parse_arguments(arg "" "PREFIX;DIR" "" ${ARGN})
  mervox_programs(programs ${platform})
  foreach(program ${programs})
    mervox_program_target(name ${program} ${platform})
    mervox_add_program(${arg_PREFIX}${name} ${program} ${platform})
    if(arg_PREFIX)
      set_target_properties(${arg_PREFIX}${name} PROPERTIES OUTPUT_NAME ${name})
    endif()
    if(arg_DIR)
      set_target_properties(${arg_PREFIX}${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${arg_DIR})
    endif()
  endforeach()
endfunction()

# mervox_test_program(TARGET PLATFORM [PARTS part...] [SOURCES file...]): a
# test program on PLATFORM: the parts' objects, then its own sources,
# compiled with that platform's include path and the core's rules.
function(mervox_test_program target platform)
  cmake_parse_arguments(arg "" "" "PARTS;SOURCES" ${ARGN})
  set(objects)
  if(arg_PARTS)
    mervox_objects(objects ${platform} ${arg_PARTS})
  endif()
  add_executable(${target} ${objects} ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  mervox_use_platform(${target} ${platform})
  mervox_core_rules(${target})
endfunction()
