// The search's two inner loops in real mode: the 386's string instruction
// and a four-instruction skip loop, inline in the search (a call per
// candidate would cost more than the bytes it passes over).
#pragma once

#include <cstdint>

namespace platform {

// The skip costs four instructions per byte visited and the pair scan one
// repetition of repne scasb per byte and template, so the skip is used for
// every mask that leaves a significant byte.
constexpr uint16_t shortest_run_to_skip = 1;

// Moves at one past the next byte equal to key among those from at up to
// end (at < end) whose partner, gap bytes after at's new place, equals
// partner; false when there is none. repne scasb, and the partner compared
// before the scan resumes.
[[gnu::always_inline]] inline bool next_pair(const uint8_t*& at, const uint8_t* end, uint8_t key,
                                             int32_t gap, uint8_t partner) {
  uint16_t count = static_cast<uint16_t>(end - at);
  bool found;
  asm("1:\n\t"
      "repne scasb\n\t"
      "jne 2f\n\t"  // ran out: ZF clear
      "cmpb %[partner], (%%edi,%[gap])\n\t"
      "je 2f\n\t"  // a candidate: ZF set
      "jcxz 2f\n\t"
      "jmp 1b\n"
      "2:"
      : "+D"(at), "+c"(count), "=@ccz"(found)
      : "a"(key), [partner] "q"(partner), [gap] "r"(gap),
        "m"(*reinterpret_cast<const uint8_t(*)[0x10000]>(at)));
  return found;
}

// While at < end: at += shift[text[at]]. The result is the first value of
// at that is not below end. A shift table sends the bytes it wants looked
// at far past any end, so that one comparison per byte visited serves both
// for the end and for a find.
[[gnu::always_inline]] inline uint32_t skip(const uint8_t* text, uint32_t at, uint32_t end,
                                            const uint32_t* shift) {
  uint32_t byte;
  asm("jmp 2f\n"
      "1:\n\t"
      "movzbl (%[text],%[at]), %[byte]\n\t"
      "addl (%[shift],%[byte],4), %[at]\n"
      "2:\n\t"
      "cmpl %[end], %[at]\n\t"
      "jb 1b"
      : [at] "+r"(at), [byte] "=&r"(byte)
      : [text] "r"(text), [end] "r"(end), [shift] "r"(shift),
        "m"(*reinterpret_cast<const uint8_t(*)[]>(text)),
        "m"(*reinterpret_cast<const uint32_t(*)[256]>(shift))
      : "cc");
  return at;
}

}  // namespace platform
