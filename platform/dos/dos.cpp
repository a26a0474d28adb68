#include "platform/dos/dos.h"

namespace dos {

// Kept out of line: one copy of the register shuffle serves every call.
[[gnu::noinline]] bool int21(Registers& r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                 "=@ccc"(carry)
               :
               : "memory");
  return !carry;
}

}  // namespace dos
