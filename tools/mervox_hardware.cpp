// MERVOX on the PC's game port: the adapter at I/O port 0x201, measured by
// the DOS program.
#include "gameport/calibrate.h"
#include "platform/dos/hardware_game_port.h"
#include "tools/mervox.h"

namespace {

constinit platform::HardwareGamePort game_port{};

uint16_t calibrate() { return gameport::calibrate_latency(game_port); }

}  // namespace

int main() { tools::run_mervox(calibrate, nullptr); }
