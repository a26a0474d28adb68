// What this platform's programs take on their command line: nothing. A DOS
// program of this kind ignores its command line, and the start-up code
// (crt0.S) passes main no arguments: argc and argv are never read here.
#pragma once

namespace platform::command_line {

constexpr bool takes_options = false;
constexpr bool takes_slash_help = false;
constexpr const char* manual = "MERVOX.TXT";  // not printed: no --help

}  // namespace platform::command_line
