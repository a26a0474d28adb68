// MERVOX2, the high-sensitivity patch tool: offers the three variants of the
// simulator's high-sensitivity joystick routine for every instance of it in
// every executable under flight\.
#include "engine/dialogue.h"
#include "platform/platform.h"
#include "tools/banner.h"
#include "tools/options.h"
#include "tools/profiles.h"
#include "tools/walk.h"

namespace {

// Every instance in turn: each call starts where the previous one ended,
// until the engine says the file holds no further instance.
void patch_every_instance(const char* path, void*) {
  int32_t start_offset = 0;
  int32_t instance_number = 1;
  do {
    start_offset = engine::analyse_and_install_instance(tools::mervox2_profile, path, start_offset,
                                                        instance_number);
    ++instance_number;
  } while (start_offset != 0);
}

constexpr tools::Usage usage{"mervox2",
                             "Installs one of the three variants of the high sensitivity joystick\n"
                             "routine (original, dampened, bypass) in the Galmere executables,\n"
                             "flight\\*.exe, in a dialogue on the console.\n",
                             "hs2.old, hs2.new, hs2.ign and hs2.rel"};

}  // namespace

int main(int argc, char** argv) {
  tools::take_options(argc, argv, usage);
  tools::print_banner("Galmere Hi Sensitivity Joystick Patch  V1.0",
                      "High sensitivity joystick routine patch for Galmere, freeware");
  if (!tools::for_each_executable(patch_every_instance, nullptr))
    tools::report_no_executables("MERVOX2");
  platform::exit(0);
}
