// The game port of a PC: the adapter at I/O port 0x201, the interrupt flag
// and PIT channel 0, as the GamePort seam wants them.
//
// Every operation is a forced-inline asm statement (the port's in and out
// are dos.h's), so read_axis's masked window compiles to the instructions
// themselves (in, out, jmp $+2, loop, cli/sti) with no call in it: the
// length of one count pass is what the latency counter measures, and it
// must be the same on every build. The asm statements are volatile, so the
// compiler neither drops nor merges them.
#pragma once

#include <cstdint>

#include "gameport/game_port.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace platform {

struct HardwareGamePort {
  // Nothing to set up: the adapter is reached through its port alone.
  constexpr HardwareGamePort() = default;

  // Axis bits 0-3 (1 while an axis's one-shot runs), buttons 4-7 (0 pressed).
  [[gnu::always_inline]] uint8_t port_read() { return dos::inb(gameport::game_port_address); }

  // Any value starts the one-shots of all four axes.
  [[gnu::always_inline]] void port_write(uint8_t value) {
    dos::outb(gameport::game_port_address, value);
  }

  // cli and sti around the masked window.
  [[gnu::always_inline]] void interrupts_off() { asm volatile("cli" : : : "memory"); }

  [[gnu::always_inline]] void interrupts_on() { asm volatile("sti" : : : "memory"); }

  // The classic I/O recovery delay: a short jump to the next instruction
  // (EB 00), which flushes the prefetch queue.
  [[gnu::always_inline]] void io_delay() { asm volatile("jmp 1f\n1:"); }

  // nop; nop; loop, counted in CX: the 16-bit loop instruction of real
  // mode, so 0 wraps to 65,535 on the first step and runs 65,536 times.
  [[gnu::always_inline]] void busy_wait(uint16_t iterations) {
    asm volatile("1:\n\tnop\n\tnop\n\tloop 1b" : "+c"(iterations));
  }

  // Polls PIT channel 0 with interrupts enabled; outside any masked window.
  [[gnu::always_inline]] void wait_ms(uint16_t ms) { platform::wait_ms(ms); }
};

static_assert(gameport::GamePort<HardwareGamePort>);

}  // namespace platform
