// The options of the programs whose system gives every program some
// (platform/NAME/platform_command_line.h): --help (-h, and /? on Windows)
// prints what the tool does, and --version its name and version; either
// ends the program before it looks at any file. Every other argument is
// ignored, as on a platform without options, where the command line is
// never read.
#pragma once

#include "platform/platform.h"
#include "platform_command_line.h"  // per platform: takes_options, takes_slash_help, manual

#ifndef MERVOX_VERSION
#error "the build defines MERVOX_VERSION, the project's version (cmake/core_flags.cmake)"
#endif

namespace tools {

struct Usage {
  const char* name;       // as the user types it: "mervox2"
  const char* purpose;    // what the tool does, whole lines
  const char* templates;  // the template files it needs in the main directory
};

namespace options_detail {

constexpr bool same(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

inline void print_help(const Usage& usage) {
  using platform::Stream;
  platform::write(Stream::out, "Usage: ", usage.name, " [--help | --version]\n");
  platform::write(Stream::out, usage.purpose);
  platform::write(Stream::out,
                  "Run it from the game's main directory, which holds its template files\n");
  platform::write(Stream::out, usage.templates);
  platform::write(Stream::out, ". It takes no other arguments.\n");
  platform::write(Stream::out, platform::command_line::takes_slash_help
                                   ? "  --help, -h, /?  print this help and exit\n"
                                   : "  --help, -h      print this help and exit\n");
  platform::write(Stream::out, "  --version       print the name and version and exit\n");
  platform::write(Stream::out, "The manual: ", platform::command_line::manual, "\n");
}

}  // namespace options_detail

// Acts on the first argument that is an option, and then ends the program
// with status 0; returns when there is none.
inline void take_options([[maybe_unused]] int argc, [[maybe_unused]] char** argv,
                         [[maybe_unused]] const Usage& usage) {
  if constexpr (platform::command_line::takes_options) {
    using options_detail::same;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
      const char* a = argv[i];
      if (same(a, "--help") || same(a, "-h") ||
          (platform::command_line::takes_slash_help && same(a, "/?"))) {
        options_detail::print_help(usage);
        platform::exit(0);
      }
      if (same(a, "--version")) {
        platform::write(platform::Stream::out, usage.name, " ", MERVOX_VERSION "\n");
        platform::exit(0);
      }
    }
  }
}

}  // namespace tools
