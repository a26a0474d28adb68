// Millisecond wait on PIT channel 0. The BIOS leaves it in mode 3 with the
// full count: the counter steps down by 2 at 1.193182 MHz and wraps every
// 27.5 ms, so reading it far more often than that and adding up the
// distance travelled gives about 1 ms accuracy without touching the PIT.
#include "dos.h"
#include "platform.h"

namespace platform {

namespace {

constexpr uint16_t port_pit_counter0 = 0x40;
constexpr uint16_t port_pit_mode = 0x43;
constexpr uint8_t pit_latch_counter0 = 0x00;
// Counts per millisecond, in tenths: 2 x 1193.182.
constexpr uint32_t pit_counts_per_10ms = 23864;

// With interrupts enabled: the latch command freezes the count, so its two
// bytes belong together even if an interrupt comes between them. Only
// another reader of channel 0 at that moment could mix them up.
uint16_t read_counter0() {
  dos::outb(port_pit_mode, pit_latch_counter0);
  const uint8_t lo = dos::inb(port_pit_counter0);
  const uint8_t hi = dos::inb(port_pit_counter0);
  return static_cast<uint16_t>(hi << 8 | lo);
}

}  // namespace

void wait_ms(uint16_t ms) {
  const uint32_t wanted = ms * pit_counts_per_10ms / 10;
  uint32_t travelled = 0;
  uint16_t previous = read_counter0();
  while (travelled < wanted) {
    const uint16_t now = read_counter0();
    travelled += static_cast<uint16_t>(previous - now);
    previous = now;
  }
}

}  // namespace platform
