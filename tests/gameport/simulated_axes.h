// Axes for the simulated adapter, described by the readings they give.
#pragma once

#include <cstdint>

#include "gameport/simulated_port.h"

namespace gameport_test {

using namespace gameport;

constexpr uint64_t ms = 1000000;  // simulated time is in nanoseconds

// One count pass of read_axis on the simulated adapter: ten I/O delays and
// a read.
constexpr uint32_t pass_ns = 10 * simulated_io_delay_ns + simulated_read_ns;

// The rest an axis that is read on its own gets between the end of its run
// and the next trigger at delay count h: half a pass until the read that
// sees the run over, that read, the next idle read, nine delays, and
// h + 1 busy-wait iterations.
constexpr uint32_t lone_axis_rest(uint16_t h) {
  return pass_ns / 2 + 2 * simulated_read_ns + 9 * simulated_io_delay_ns +
         (h + 1u) * simulated_busy_iteration_ns;
}

// A recharge time met at delay count h but not at h / 2.
constexpr uint32_t holds_down_to(uint16_t h) { return lone_axis_rest(h); }

// Longer than any busy wait of the search (8193 iterations).
constexpr uint32_t never_recharged = 10 * ms;

// An axis that reads `rested` passes, and `hurried` passes when triggered
// sooner than `recharge_ns` after its previous run.
constexpr SimulatedAxis axis(uint16_t rested, uint16_t hurried, uint32_t recharge_ns) {
  return attached_axis(one_shot_for_reading(rested), recharge_ns,
                       static_cast<uint32_t>(rested - hurried) * pass_ns);
}

}  // namespace gameport_test
