// What this platform's programs take on their command line: --help (and
// -h), Windows' own /?, and --version; every other argument is ignored.
#pragma once

namespace platform::command_line {

constexpr bool takes_options = true;
constexpr bool takes_slash_help = true;
// The archive puts the manual beside the programs, for --help.
constexpr const char* manual = "MERVOX.TXT, beside the program";

}  // namespace platform::command_line
