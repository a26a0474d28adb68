// The C library functions that g++ may emit calls to even when
// freestanding: memcpy, memmove, memset and memcmp, which GCC requires of
// a freestanding environment (struct copies, __builtin_memcpy and its
// kin); the link drops those that no program calls. Nothing else: g++
// turns a loop into a call to strlen only by loop distribution, which
// -ffreestanding turns off (g++ 12 does it for the same loop once
// -ftree-loop-distribute-patterns is given), and makes no call to memchr;
// the DOS programs' link maps hold neither. This file is built with
// -fno-tree-loop-distribute-patterns all the same, so that its loops are
// not turned back into calls to themselves.
#include "platform/dos/memfuncs.h"

#include <cstdint>

extern "C" {

// String instructions: on a 386 rep movsd moves 4 bytes in about 4 clocks,
// a byte loop takes some 20 per byte. ES = DS in the tiny model.
void* memcpy(void* dest, const void* src, size_t n) {
  void* d = dest;
  size_t dwords = n >> 2;
  asm volatile("rep movsl" : "+D"(d), "+S"(src), "+c"(dwords) : : "memory");
  n &= 3;
  asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dest;
}

// memcpy where the ranges allow it, a backward rep movsb where not.
void* memmove(void* dest, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dest);
  auto* s = static_cast<const uint8_t*>(src);
  if (d <= s || d >= s + n) return memcpy(dest, src, n);
  // Overlapping with the destination above: copy from the end down.
  d += n - 1;
  s += n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dest;
}

// rep stosb.
void* memset(void* dest, int c, size_t n) {
  void* d = dest;
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(static_cast<uint8_t>(c)) : "memory");
  return dest;
}

// A byte loop: -1 or 1 at the first difference, 0 when there is none.
int memcmp(const void* a, const void* b, size_t n) {
  auto* p = static_cast<const uint8_t*>(a);
  auto* q = static_cast<const uint8_t*>(b);
  for (; n != 0; --n, ++p, ++q)
    if (*p != *q) return *p < *q ? -1 : 1;
  return 0;
}
}
