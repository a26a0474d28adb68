# The C++ flags of the DOS programs: one list, for the DOS build
# (platform/dos/CMakeLists.txt) and for the check that compiles every core
# source with them in the host build (cmake/dos_check.cmake).
#   -m16 -march=i386     16-bit real-mode code that may use the 386's 32-bit
#                        registers and instructions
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
set(MERVOX_DOS_CXX_FLAGS
  -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-use-cxa-atexit
  -fno-stack-protector -nostdlib -mregparm=3 -mpreferred-stack-boundary=2
  -ffunction-sections -fdata-sections -malign-data=abi -Wall -Wextra -Werror)
