// One timed axis reading and one button snapshot, written once against the
// GamePort seam.
#pragma once

#include <cstdint>

#include "gameport/game_port.h"

namespace gameport {

// K I/O delays, unrolled at compile time: a counting loop around them would
// lengthen the passes whose length the latency counter is expressed in.
template <unsigned K, GamePort P>
[[gnu::always_inline]] inline void io_delays(P& port) {
  if constexpr (K > 0) {
    port.io_delay();
    io_delays<K - 1>(port);
  }
}

// Idle wait until the masked bits read 0, a busy wait of delay_count + 1
// iterations (16 bits: 65535 gives 65536), the trigger, then the number of
// status reads that still found a masked bit set. Interrupts stay masked
// from the first status read until the result is fixed, and are unmasked
// on every way out. 65535 when either wait runs 65,536 passes.
template <GamePort P>
uint16_t read_axis(P& port, uint8_t mask, uint16_t delay_count) {
  const uint16_t iterations = static_cast<uint16_t>(delay_count + 1u);
  uint16_t result = no_reading;

  port.interrupts_off();

  uint8_t status = 0;
  bool idle = false;
  uint16_t pass = 0;
  do {
    status = port.port_read();
    io_delays<9>(port);
    if ((status & mask) == 0) {
      idle = true;
      break;
    }
    pass = static_cast<uint16_t>(pass + 1u);
  } while (pass != 0);

  if (idle) {
    port.busy_wait(iterations);
    port.port_write(status);  // the trigger: writes back what was read last
    io_delays<10>(port);
    uint16_t count = 0;
    do {
      io_delays<10>(port);
      status = port.port_read();
      if ((status & mask) == 0) {
        result = count;
        break;
      }
      count = static_cast<uint16_t>(count + 1u);
    } while (count != 0);
  }

  port.interrupts_on();
  return result;
}

// The four button lines, bit k = button k, 1 = released.
template <GamePort P>
uint16_t read_buttons(P& port) {
  return static_cast<uint16_t>(port.port_read() >> first_button_bit);
}

}  // namespace gameport
