// The C library's memory functions, defined in memfuncs.cpp. Under
// -ffreestanding a call by these names is a call (rep movsd for memcpy),
// while __builtin_memcpy expands inline as a byte-wise rep movsb.
#pragma once

#include <cstddef>

extern "C" {
void* memcpy(void* dest, const void* src, std::size_t n);
void* memmove(void* dest, const void* src, std::size_t n);
void* memset(void* dest, int c, std::size_t n);
int memcmp(const void* a, const void* b, std::size_t n);
}
