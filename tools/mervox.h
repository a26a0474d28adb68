// MERVOX, the joystick latency patch tool, as a function of the game port
// it measures. Each port has its own small entry file that defines main:
//   tools/mervox_simulated.cpp  the simulated adapter, where there is no
//                               game port (the host programs, MERVOXS.COM)
//   tools/mervox_hardware.cpp   the adapter at I/O port 0x201 (MERVOX.COM)
#pragma once

#include <cstdint>

namespace tools {

// Runs the calibration with the entry's port, then patches every
// executable with the counter it gave, and ends the program.
[[noreturn]] void run_mervox(uint16_t (*calibrate)());

}  // namespace tools
