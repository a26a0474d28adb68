// The one simulated setup that MERVOX runs against where there is no game
// port: a standard joystick in the lower right corner on axes 0 and 1,
// nothing on axes 2 and 3, and a user who presses button 0 half a second
// after the prompt. It yields micro latency counters 64 and 32, so the
// latency counter is 384.
#pragma once

#include "gameport/simulated_port.h"

namespace gameport {

inline constexpr SimulatedAdapter simulated_setup = {
    {
        // x at the right end: 372 passes, needs 33 us of rest between runs
        attached_axis(one_shot_for_reading(372), 33000, one_shot_for_reading(372) / 8),
        // y at the bottom end: 355 passes, needs 20 us
        attached_axis(one_shot_for_reading(355), 20000, one_shot_for_reading(355) / 8),
        absent_axis(),
        absent_axis(),
    },
    user_pressing_at(500000000),
};

}  // namespace gameport
