// What this platform's programs take on their command line: Linux's own
// conventions, --help (and -h) and --version; every other argument is
// ignored.
#pragma once

namespace platform::command_line {

constexpr bool takes_options = true;
constexpr bool takes_slash_help = false;  // "/?" is a file name here
// Where the package installs the manual, for --help.
constexpr const char* manual = "/usr/share/doc/mervox/manual.txt";

}  // namespace platform::command_line
