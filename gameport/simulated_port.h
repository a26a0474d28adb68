// A game port for machines that have none: a deterministic model of the
// adapter, the clock and the user, behind the same seam as the hardware.
//
// Time is counted in nanoseconds. Every operation of the seam costs time,
// about what it costs on a 386 with an ISA game card. An axis is a one-shot
// that runs for a configured time after a trigger and then needs time to
// recharge: a trigger that comes before the recharge is over gives a
// shorter run, so readings taken back to back after too short a busy wait
// come out short. An axis with no device reads 1 forever. The user lets go
// of any button held at the start, then presses one and keeps it pressed.
#pragma once

#include <cstdint>
#include <limits>

#include "gameport/game_port.h"

namespace gameport {

constexpr uint32_t simulated_read_ns = 1000;   // in al,dx on the ISA bus
constexpr uint32_t simulated_write_ns = 1000;  // out dx,al
constexpr uint32_t simulated_io_delay_ns = 200;
constexpr uint32_t simulated_busy_iteration_ns = 500;  // nop; nop; loop
constexpr uint64_t simulated_never = std::numeric_limits<uint64_t>::max();

struct SimulatedAxis {
  uint64_t attached_from_ns;  // a device is plugged in from this moment ...
  uint64_t detached_at_ns;    // ... until this one
  uint32_t one_shot_ns;       // length of a run triggered after a full recharge
  uint32_t recharge_ns;       // rest a run needs after the previous one
  uint32_t shortfall_ns;      // how much shorter a run triggered sooner is
};

struct SimulatedUser {
  uint8_t held_at_start;   // button lines (bit k = button k, 1 = released) ...
  uint64_t release_at_ns;  // ... until this moment; then all released ...
  uint64_t press_at_ns;    // ... until this one; from then on:
  uint8_t pressed;         // the button lines while the user presses
};

struct SimulatedAdapter {
  SimulatedAxis axes[axis_count];
  SimulatedUser user;
};

constexpr SimulatedAxis absent_axis() { return {simulated_never, simulated_never, 0, 0, 0}; }

constexpr SimulatedAxis attached_axis(uint32_t one_shot_ns, uint32_t recharge_ns,
                                      uint32_t shortfall_ns) {
  return {0, simulated_never, one_shot_ns, recharge_ns, shortfall_ns};
}

// The run after which read_axis counts exactly `reading` passes: its first
// status read comes 20 I/O delays after the trigger's write, the next ones
// every ten delays and one read; the run ends half a pass before the read
// that finds it over.
constexpr uint32_t one_shot_for_reading(uint16_t reading) {
  constexpr uint32_t first_read = simulated_write_ns + 20 * simulated_io_delay_ns;
  constexpr uint32_t pass = 10 * simulated_io_delay_ns + simulated_read_ns;
  return first_read + pass * reading - pass / 2;
}

// A user who presses button 0 at press_at_ns and holds nothing before.
constexpr SimulatedUser user_pressing_at(uint64_t press_at_ns) {
  return {all_buttons_released, 0, press_at_ns,
          static_cast<uint8_t>(all_buttons_released & ~button_line(0))};
}

class SimulatedGamePort {
 public:
  explicit constexpr SimulatedGamePort(const SimulatedAdapter& adapter) : adapter_(adapter) {}

  uint8_t port_read() {
    uint8_t status = static_cast<uint8_t>(buttons_now() << first_button_bit);
    for (uint16_t k = 0; k < axis_count; ++k) {
      if (!attached(k) || now_ < running_until_[k]) {
        status = static_cast<uint8_t>(status | axis_mask(k));
      }
    }
    now_ += simulated_read_ns;
    return status;
  }

  // Starts every attached axis that is not running; a one-shot that still
  // runs ignores the trigger.
  void port_write(uint8_t) {
    for (uint16_t k = 0; k < axis_count; ++k) {
      if (!attached(k) || now_ < running_until_[k]) continue;
      const SimulatedAxis& axis = adapter_.axes[k];
      uint32_t run = axis.one_shot_ns;
      if (now_ < recharged_at_[k]) {
        run = axis.shortfall_ns < run ? run - axis.shortfall_ns : 0;
      }
      running_until_[k] = now_ + run;
      recharged_at_[k] = running_until_[k] + axis.recharge_ns;
    }
    now_ += simulated_write_ns;
  }

  void interrupts_off() { interrupts_enabled_ = false; }
  void interrupts_on() { interrupts_enabled_ = true; }
  void io_delay() { now_ += simulated_io_delay_ns; }

  void busy_wait(uint16_t n) {
    const uint32_t iterations = n == 0 ? 65536u : n;
    now_ += static_cast<uint64_t>(iterations) * simulated_busy_iteration_ns;
  }

  void wait_ms(uint16_t ms) { now_ += static_cast<uint64_t>(ms) * 1000000u; }

  uint64_t now_ns() const { return now_; }
  bool interrupts_enabled() const { return interrupts_enabled_; }

 private:
  bool attached(uint16_t k) const {
    const SimulatedAxis& axis = adapter_.axes[k];
    return axis.attached_from_ns <= now_ && now_ < axis.detached_at_ns;
  }

  uint8_t buttons_now() const {
    const SimulatedUser& user = adapter_.user;
    if (now_ < user.release_at_ns) return user.held_at_start;
    if (now_ < user.press_at_ns) return static_cast<uint8_t>(all_buttons_released);
    return user.pressed;
  }

  SimulatedAdapter adapter_;
  uint64_t now_ = 0;
  uint64_t running_until_[axis_count] = {};
  uint64_t recharged_at_[axis_count] = {};
  bool interrupts_enabled_ = true;
};

}  // namespace gameport
