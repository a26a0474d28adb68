// MERVOX on the simulated adapter: where there is no game port to measure
// (a host system), and for the DOS test build whose calibration must come
// out the same on every run. It says so on standard error first, and again
// before the first menu and after the evaluation line.
#include "gameport/calibrate.h"
#include "gameport/simulated_port.h"
#include "gameport/simulated_setup.h"
#include "platform/platform.h"
#include "tools/mervox.h"

namespace {

constinit gameport::SimulatedGamePort game_port{gameport::simulated_setup};

uint16_t calibrate() { return gameport::calibrate_latency(game_port); }

// By the menu and the result the first note has scrolled away.
void note_again(uint16_t latency_counter) {
  using platform::Stream;
  platform::write(Stream::err, "mervox: the latency counter ");
  platform::write_unsigned(Stream::err, latency_counter);
  platform::write(Stream::err, " comes from a simulated game port, not yours\n");
}

}  // namespace

int main() {
  platform::write(platform::Stream::err,
                  "mervox: the latency counter comes from a simulated game port; "
                  "the real calibration is MERVOX.COM on the DOS machine\n");
  tools::run_mervox(calibrate, note_again);
}
