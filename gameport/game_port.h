// The GamePort seam: what the axis and button readings need of the game
// port, the interrupt flag and the clock.
//
// It is a compile-time seam (a concept, not a virtual interface): on DOS
// read_axis is instantiated with the hardware port, and the count loop
// becomes the port instructions themselves with no call in between. The
// length of one count pass is what the latency counter measures.
#pragma once

#include <cstdint>
#include <type_traits>

namespace gameport {

// The adapter's status byte at I/O port 0x201: bits 0-3 are the axes'
// one-shots (1 while running), bits 4-7 the buttons (1 = released).
constexpr uint16_t game_port_address = 0x201;
constexpr uint16_t axis_count = 4;
constexpr uint16_t button_count = 4;
constexpr uint16_t first_button_bit = 4;

// Both timeouts of read_axis, and what callers take as "no reading".
constexpr uint16_t no_reading = 0xFFFF;

// Axis k's one-shot in the status byte.
constexpr uint8_t axis_mask(uint16_t axis) { return static_cast<uint8_t>(1u << axis); }

// Button k's line in what read_buttons gives.
constexpr uint8_t button_line(uint16_t button) { return static_cast<uint8_t>(1u << button); }

// read_buttons with no button pressed: every line 1.
constexpr uint16_t all_buttons_released = (1u << button_count) - 1u;

// A port type P provides:
//   uint8_t port_read()          one byte from port 0x201
//   void port_write(uint8_t)     one byte to port 0x201: triggers all axes
//   void interrupts_off()        cli
//   void interrupts_on()         sti, unconditionally
//   void io_delay()              jmp $+2
//   void busy_wait(uint16_t n)   n iterations of nop; nop; loop (0 = 65536)
//   void wait_ms(uint16_t ms)    wait on the system timer, interrupts on
template <class P>
concept GamePort = requires(P& port, uint8_t value, uint16_t count) {
  requires std::is_same_v<decltype(port.port_read()), uint8_t>;
  port.port_write(value);
  port.interrupts_off();
  port.interrupts_on();
  port.io_delay();
  port.busy_wait(count);
  port.wait_ms(count);
};

}  // namespace gameport
