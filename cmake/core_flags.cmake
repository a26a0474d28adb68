# The core's rules as compiler flags, for every build (host, DOS, Windows):
# C++20 for every target of the build that includes this file, and for the
# core no exceptions, no RTTI (nothing of the C++ runtime) and the
# warnings. The DOS build adds the real-mode flags (cmake/dos_flags.cmake).
include_guard(GLOBAL)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(MERVOX_CORE_FLAGS -fno-exceptions -fno-rtti -Wall -Wextra)

# mervox_core_rules(TARGET): the core's flags on TARGET.
function(mervox_core_rules target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MERVOX_CORE_FLAGS}>)
endfunction()
