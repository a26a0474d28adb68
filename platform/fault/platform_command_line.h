// What this platform's programs take on their command line: nothing. The
// test platform's programs run the dialogue, whatever they are given, as
// the DOS programs do.
#pragma once

namespace platform::command_line {

constexpr bool takes_options = false;
constexpr bool takes_slash_help = false;
constexpr const char* manual = "manual.txt";  // not printed: no --help

}  // namespace platform::command_line
