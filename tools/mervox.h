// MERVOX, the joystick latency patch tool, as a function of the game port
// it measures. Each port has its own small entry file that defines main:
//   tools/mervox_simulated.cpp  the simulated adapter, where there is no
//                               game port (the host programs, MERVOXS.COM)
//   tools/mervox_hardware.cpp   the adapter at I/O port 0x201 (MERVOX.COM)
#pragma once

#include <cstdint>

namespace tools {

// Runs the calibration with the entry's port, then patches every
// executable with the counter it gave, and ends the program. A port that is
// not the user's (the simulated adapter) passes the name of the tool and
// the counter is said to be simulated again on standard error where the
// user decides (after the calibration, before any menu) and where the
// result is read (after the evaluation line); the hardware port passes
// nullptr.
[[noreturn]] void run_mervox(uint16_t (*calibrate)(), const char* simulated_by);

}  // namespace tools
