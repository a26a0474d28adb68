// MERVOX on the simulated adapter: where there is no game port to measure
// (a host system), and for the DOS test build whose calibration must come
// out the same on every run. It says so on standard error first, and again
// before the first menu and after the evaluation line.
#include "gameport/calibrate.h"
#include "gameport/simulated_port.h"
#include "gameport/simulated_setup.h"
#include "platform/platform.h"
#include "tools/mervox.h"
#include "tools/options.h"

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

constexpr tools::Usage usage{"mervox",
                             "Calibrates the game port (here a simulated one, which always gives\n"
                             "the counter 384) and installs the joystick routine carrying the\n"
                             "measured latency counter in the Galmere executables, flight\\*.exe,\n"
                             "or puts the original routine back, in a dialogue on the console.\n",
                             "jstk.old, jstk.new and jstk.rel"};

}  // namespace

int main(int argc, char** argv) {
  tools::take_options(argc, argv, usage);
  platform::write(platform::Stream::err,
                  "mervox: the latency counter comes from a simulated game port; "
                  "the real calibration is MERVOX.COM on the DOS machine\n");
  tools::run_mervox(calibrate, note_again);
}
