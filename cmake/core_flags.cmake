# The core's rules as compiler flags, one list for every build: C++20, no
# exceptions, no RTTI (nothing of the C++ runtime), and the warnings.
# mervox_add_program applies them to every program; the DOS flags
# (cmake/dos_flags.cmake) are the real-mode flags and these.
include_guard(GLOBAL)
set(MERVOX_CXX_STANDARD 20)
set(MERVOX_CORE_FLAGS -fno-exceptions -fno-rtti -Wall -Wextra)

# mervox_core_rules(TARGET): the core's standard and flags on TARGET.
function(mervox_core_rules target)
  set_target_properties(${target} PROPERTIES CXX_STANDARD ${MERVOX_CXX_STANDARD}
                        CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MERVOX_CORE_FLAGS}>)
endfunction()
