# The flags of the DOS programs (platform/dos/CMakeLists.txt): the
# real-mode flags, one list, beside the core's own (cmake/core_flags.cmake).
#   -m16 -march=i386     16-bit real-mode code that may use the 386's 32-bit
#                        registers and instructions (the assembler's too)
#   -ffreestanding ...   no C++ runtime: no exceptions, RTTI, static guards,
#                        atexit or stack protector
#   -mregparm=3          arguments in registers: a call pushes no 32-bit
#                        words through the 16-bit stack
#   -mpreferred-stack-boundary=2   4-byte stack alignment, all a 386 needs
#   -ffunction-sections -fdata-sections   so that the link drops what no
#                        program uses
#   -malign-data=abi     data aligned as its type needs, not to 32 bytes
#                        for vector loads a 386 does not have: no padding
#                        in the file
#   -fcf-protection=none a compiler built to add control-flow protection
#                        (endbr32) by default would put 32-bit instructions
#                        a 386 does not have into 16-bit code
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/core_flags.cmake)
set(MERVOX_REALMODE_ARCH -m16 -march=i386)
set(MERVOX_REALMODE_FLAGS
  ${MERVOX_REALMODE_ARCH} -Os -ffreestanding -fno-pic -fno-asynchronous-unwind-tables
  -fno-threadsafe-statics -fno-use-cxa-atexit -fno-stack-protector -fcf-protection=none
  -nostdlib -mregparm=3 -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
  -malign-data=abi -Werror)

