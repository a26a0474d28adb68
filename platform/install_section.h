// The platform's side of the install's critical section
// (platform/install_section.cpp): what the section needs of each platform,
// and what it tells the console's shared half. The core calls only
// begin_install and end_install (platform/platform.h).
#pragma once

namespace platform {

// Each platform's half of the section: hold and release its interrupts
// (signals on the host, Ctrl-C and critical errors on DOS, console control
// events on Windows). release_interrupts is true when one arrived while
// they were held.
void hold_interrupts();
bool release_interrupts();

// The console's shared half (console_text.cpp) calls standard_output_failed
// when a write to standard output fails: outside the install the program
// ends at once (a line on standard error, status 2); inside it the program
// goes on to end_install, which ends it. Once output_lost() is true the
// console sends standard output to standard error.
void standard_output_failed();

// Where the run stands, kept by install_section.cpp. The console looks at
// it on every write, so it is read in place, not through a call.
struct SectionState {
  bool in_install;
  bool stdout_lost;
};
extern constinit SectionState section_state;

inline bool output_lost() { return section_state.stdout_lost; }

}  // namespace platform
