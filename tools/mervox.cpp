// MERVOX, the joystick latency patch tool: calibrates the game port, then
// installs the patched joystick routine, carrying the measured latency
// counter, into the simulator's executables under flight\.
//
// The build chooses the game port that is measured, by defining exactly one
// of these macros:
//   MERVOX_SIMULATED_PORT  the simulated adapter of gameport/simulated_setup.h:
//                          the host program (which has no game port) and the
//                          DOS test build. It says so on standard error.
//   MERVOX_HARDWARE_PORT   the adapter at I/O port 0x201: the DOS program.
//                          The DOS platform supplies "hardware_game_port.h"
//                          (on its include path), which defines
//                          platform::HardwareGamePort, a gameport::GamePort
//                          with a constexpr default constructor.
#include <cstdint>

#include "engine/dialogue.h"
#include "engine/walk.h"
#include "gameport/calibrate.h"
#include "platform/platform.h"
#include "tools/banner.h"
#include "tools/profiles.h"

#if defined(MERVOX_SIMULATED_PORT) == defined(MERVOX_HARDWARE_PORT)
#error "define exactly one of MERVOX_SIMULATED_PORT and MERVOX_HARDWARE_PORT"
#endif

#if defined(MERVOX_SIMULATED_PORT)
#include "gameport/simulated_port.h"
#include "gameport/simulated_setup.h"
#else
#include "hardware_game_port.h"
#endif

namespace {

using platform::Stream;

#if defined(MERVOX_SIMULATED_PORT)
constinit gameport::SimulatedGamePort game_port{gameport::simulated_setup};
constexpr const char* simulated_port_note =
    "mervox: the latency counter comes from a simulated game port; "
    "the real calibration is MERVOX.COM on the DOS machine\n";
#else
constinit platform::HardwareGamePort game_port{};
#endif

// One engine call per executable, every one with the same counter.
void patch_joystick_routine(const char* path, void* context) {
  const uint16_t latency_counter = *static_cast<const uint16_t*>(context);
  engine::analyse_and_install(tools::mervox_profile, path, latency_counter);
}

}  // namespace

int main() {
#if defined(MERVOX_SIMULATED_PORT)
  platform::write(Stream::err, simulated_port_note);
#endif
  tools::print_banner("Galmere joystick patch  V1.0",
                      "Latency calibration and joystick routine patch for Galmere, freeware");

  // Measured before any file is looked at, so the user goes through it
  // even when there turns out to be nothing to patch.
  uint16_t latency_counter = gameport::calibrate_latency(game_port);

  if (!engine::for_each_executable(patch_joystick_routine, &latency_counter))
    engine::report_no_executables("MERVOX");

  platform::write(Stream::out, "Evaluation Result: Latency Counter = ");
  platform::write_unsigned(Stream::out, latency_counter);
  platform::write(Stream::out, "\n");
  platform::exit(0);
}
