// MERVOX, the joystick latency patch tool: calibrates the game port, then
// installs the patched joystick routine, carrying the measured latency
// counter, into the simulator's executables under flight\.
#include "tools/mervox.h"

#include "engine/dialogue.h"
#include "platform/platform.h"
#include "tools/banner.h"
#include "tools/profiles.h"
#include "tools/walk.h"

namespace tools {

namespace {

using platform::Stream;

// One engine call per executable, every one with the same counter.
void patch_joystick_routine(const char* path, void* context) {
  const uint16_t latency_counter = *static_cast<const uint16_t*>(context);
  engine::analyse_and_install(mervox_profile, path, latency_counter);
}

}  // namespace

void run_mervox(uint16_t (*calibrate)(), CounterNote note) {
  print_banner("Galmere joystick patch  V1.0",
               "Latency calibration and joystick routine patch for Galmere, freeware");

  // Measured before any file is looked at, so the user goes through it
  // even when there turns out to be nothing to patch.
  uint16_t latency_counter = calibrate();
  platform::discard_typed_keys();
  if (note) note(latency_counter);

  if (!tools::for_each_executable(patch_joystick_routine, &latency_counter))
    tools::report_no_executables("MERVOX");

  platform::write(Stream::out, "Evaluation Result: Latency Counter = ");
  platform::write_unsigned(Stream::out, latency_counter);
  platform::write(Stream::out, "\n");
  if (note) note(latency_counter);
  platform::exit(0);
}

}  // namespace tools
