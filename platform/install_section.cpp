// The install's critical section, the same on every platform: between
// begin_install and end_install the platform holds its interrupts
// (hold_interrupts), and a lost standard output ends the program only at
// end_install. Outside it a lost standard output ends the program at once.
#include "platform/install_section.h"
#include "platform/platform.h"

namespace platform {

// Zero at start, so it costs no bytes in a DOS program's file.
constinit SectionState section_state = {};

namespace {

constexpr char text_output_lost[] = "\nUnable to write to standard output; the program ends\n";
constexpr char text_interrupted[] = "\nInterrupted; the program ends\n";

}  // namespace

void standard_output_failed() {
  const bool first = !section_state.stdout_lost;
  section_state.stdout_lost = true;
  if (section_state.in_install) return;
  if (first) write(Stream::err, text_output_lost);
  exit(2);
}

void begin_install() {
  hold_interrupts();
  section_state.in_install = true;
}

void end_install() {
  section_state.in_install = false;
  const bool interrupted = release_interrupts();
  if (section_state.stdout_lost) {
    write(Stream::err, text_output_lost);
    exit(2);
  }
  if (interrupted) {
    write(Stream::err, text_interrupted);
    exit(2);
  }
}

}  // namespace platform
