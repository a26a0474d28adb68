# Toolchain for the real-mode DOS programs: g++ -m16 emits 16-bit code that
# uses 32-bit registers (a 386 or later), freestanding, linked by ld into a
# flat .COM image with platform/dos/com.ld.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

if(NOT MERVOX_DOS_CXX)
  find_program(MERVOX_DOS_CXX NAMES g++ REQUIRED)
endif()
if(NOT MERVOX_DOS_CC)
  find_program(MERVOX_DOS_CC NAMES gcc REQUIRED)
endif()
set(CMAKE_CXX_COMPILER ${MERVOX_DOS_CXX})
set(CMAKE_ASM_COMPILER ${MERVOX_DOS_CC})
find_program(CMAKE_LINKER NAMES ld REQUIRED)

# The flags, the assembler's too, are in cmake/dos_flags.cmake, which the
# DOS build applies.
