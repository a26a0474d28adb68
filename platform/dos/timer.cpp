// Millisecond wait on PIT channel 0, whatever rate and mode it was left in.
// The BIOS sets mode 3 with the full count (18.2 Hz), but resident programs
// and games may leave another reload value, or mode 2. Reading the counter
// far more often than it wraps and adding up the distance travelled gives
// about 1 ms accuracy without touching the PIT:
//   - the mode comes from the read-back command: in mode 3 (square wave)
//     the counter steps down by 2 per input clock of 1.193182 MHz, and runs
//     through its reload value twice per output period; in every other mode
//     it steps by 1 (read-back is the 8254's, which every AT-class
//     machine has, and so every 80386);
//   - the reload value is the largest count seen so far: where the counter
//     jumps back up, it has just been reloaded, so the count it shows is the
//     reload value less a few steps, and the distance is taken as the rest
//     of the old pass plus the part of the new one.
// A wrap missed between two readings is not counted; at 1.2 MHz the
// readings come every few microseconds, so that happens only when channel
// 0 runs far faster than anything sets it to, or an interrupt takes longer
// than a whole pass of the counter.
#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace platform {

namespace {

using dos::port_pit_command;
using dos::port_pit_counter0;
constexpr uint8_t latch_counter0 = dos::pit_channel0 | dos::pit_latch;
// E2h: the status only, of counter 0 only.
constexpr uint8_t read_back_status0 =
    dos::pit_read_back | dos::pit_read_back_no_count | dos::pit_read_back_channel0;
// Mode bits x11 are mode 3 (011) and 7, the 8254's other name for it.
constexpr uint8_t status_mode_3 = dos::pit_mode(3);
// Input clocks per millisecond, in sixteenths: 1193.1875 (1193.182).
constexpr uint32_t pit_clocks_per_16ms = 19091;

// With interrupts enabled: the latch command freezes the count, so its two
// bytes belong together even if an interrupt comes between them. Only
// another reader of channel 0 at that moment could mix them up.
[[gnu::always_inline]] inline uint16_t read_counter0() {
  dos::outb(port_pit_command, latch_counter0);
  const uint8_t low = dos::inb(port_pit_counter0);
  const uint8_t high = dos::inb(port_pit_counter0);
  return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace

// Counts channel 0's steps until ms milliseconds have passed.
void wait_ms(uint16_t ms) {
  dos::outb(port_pit_command, read_back_status0);
  const bool mode_3 = (dos::inb(port_pit_counter0) & status_mode_3) == status_mode_3;
  // Counts still to go; a reading past the end leaves it below zero.
  int32_t left = (ms * pit_clocks_per_16ms >> 4) << mode_3;
  uint16_t previous = read_counter0();
  uint16_t reload = previous;
  while (left > 0) {
    const uint16_t now = read_counter0();
    if (now > reload) reload = now;
    // previous - now, plus the reload value where it wrapped: never more
    // than the reload value, so 16 bits hold it.
    uint16_t step = previous - now;
    if (now > previous) step += reload;
    left -= step;
    previous = now;
  }
}

}  // namespace platform
