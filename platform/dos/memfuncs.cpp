// The few C library functions that g++ may emit calls to even when
// freestanding (struct copies, __builtin_memcpy and its kin); the link drops
// those that no program calls. Built
// with -fno-tree-loop-distribute-patterns so the loops left here are not
// turned back into calls to themselves.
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

// repne scasb, for whoever calls it: the search has its own scan loop.
void* memchr(const void* s, int c, size_t n) {
  if (n == 0) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(s);
  asm("repne scasb\n\t"
      "je 1f\n\t"
      "xorl %%edi, %%edi\n\t"
      "jmp 2f\n"
      "1:\tdecl %%edi\n"
      "2:"
      : "+D"(p), "+c"(n)
      : "a"(static_cast<uint8_t>(c)), "m"(*static_cast<const uint8_t(*)[0x10000]>(s))
      : "cc");
  return const_cast<uint8_t*>(p);
}

// Counts up to the terminating zero.
size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

}
