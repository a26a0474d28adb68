# The core's rules as compiler flags, for every build (host, DOS, Windows):
# C++20 for every target of the build that includes this file, and for the
# core no exceptions, no RTTI (nothing of the C++ runtime) and the
# warnings. The DOS build adds the real-mode flags (cmake/dos_flags.cmake).
include_guard(GLOBAL)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(MERVOX_CORE_FLAGS -fno-exceptions -fno-rtti -Wall -Wextra)

# The version the programs print (--version): project()'s in the main
# CMakeLists.txt, read from there so that every sub-build has the same.
file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt _mervox_main)
string(REGEX MATCH "project\\(mervox[ \t\r\n]+VERSION[ \t\r\n]+([0-9.]+)" _ "${_mervox_main}")
set(MERVOX_CORE_VERSION ${CMAKE_MATCH_1})
if(NOT MERVOX_CORE_VERSION)
  message(FATAL_ERROR "no project() version in the main CMakeLists.txt")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt)

# mervox_core_rules(TARGET): the core's flags on TARGET.
function(mervox_core_rules target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MERVOX_CORE_FLAGS}>)
  target_compile_definitions(${target} PRIVATE MERVOX_VERSION="${MERVOX_CORE_VERSION}")
endfunction()
