// MERVOX, the joystick latency patch tool, as a function of the game port
// it measures. Each port has its own small entry file that defines main:
//   tools/mervox_simulated.cpp  the simulated adapter, where there is no
//                               game port (the host programs, MERVOXS.COM)
//   tools/mervox_hardware.cpp   the adapter at I/O port 0x201 (MERVOX.COM)
#pragma once

#include <cstdint>

namespace tools {

// Runs the calibration with the entry's port, then patches every
// executable with the counter it gave, and ends the program. An entry
// whose port is not the user's (the simulated adapter) passes a note that
// says so, written again after the calibration (before any menu) and after
// the evaluation line, where the user decides and reads the result; the
// hardware entry passes nullptr.
using CounterNote = void (*)(uint16_t latency_counter);
[[noreturn]] void run_mervox(uint16_t (*calibrate)(), CounterNote note);

}  // namespace tools
