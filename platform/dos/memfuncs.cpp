// The few C library functions that g++ emits calls to even when freestanding
// (struct copies, std::search, __builtin_memchr). Built with
// -fno-tree-loop-distribute-patterns so these loops are not turned back
// into calls to themselves.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dest);
  auto* s = static_cast<const uint8_t*>(src);
  while (n--) *d++ = *s++;
  return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dest);
  auto* s = static_cast<const uint8_t*>(src);
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    while (n--) d[n] = s[n];
  }
  return dest;
}

void* memset(void* dest, int c, size_t n) {
  auto* d = static_cast<uint8_t*>(dest);
  while (n--) *d++ = static_cast<uint8_t>(c);
  return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
  auto* p = static_cast<const uint8_t*>(a);
  auto* q = static_cast<const uint8_t*>(b);
  for (; n != 0; --n, ++p, ++q)
    if (*p != *q) return *p < *q ? -1 : 1;
  return 0;
}

// repne scasb: the search's inner loop on DOS.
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

size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

}
