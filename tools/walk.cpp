// The walk over flight\*.exe: one find record for the whole enumeration,
// every entry judged before the front end gets its path, and the name of
// one passed over shown escaped on standard error.
#include "tools/walk.h"

#include "platform/platform.h"
#include "platform_names.h"  // per platform: entries_all_plain_files
#include "tools/name_judge.h"

namespace tools {

namespace {

using platform::Stream;

// The folder of the executables, as a DOS path prefix, and the search.
constexpr char flight_prefix[] = "flight\\";
constexpr uint16_t prefix_length = sizeof(flight_prefix) - 1;
constexpr char flight_pattern[] = "flight\\*.exe";

// One record for the whole enumeration and the target path of the front
// end; both outlive every engine call they serve.
constinit platform::FindRecord record = {};
constinit char path[path_capacity] = {};

// Builds "flight\\NAME"; false when the name does not fit.
bool build_path(const char* name) {
  uint16_t i = 0;
  for (; i < prefix_length; ++i) path[i] = flight_prefix[i];
  for (const char* c = name; *c != '\0'; ++c) {
    if (i + 1 >= path_capacity) return false;
    path[i++] = *c;
  }
  path[i] = '\0';
  return true;
}

// Why the walk passes over the entry it was given, or nullptr.
const char* reason_to_skip(const char* name) {
  if constexpr (!platform::entries_all_plain_files) {
    switch (platform::found_kind(record)) {
      case platform::EntryKind::symbolic_link: return "\nSymbolic link";
      case platform::EntryKind::reparse_point: return "\nLink or junction";
      case platform::EntryKind::unconvertible_name: return text_not_utf8;
      case platform::EntryKind::plain_file: break;
    }
  }
  return odd_name(name);
}

}  // namespace

bool for_each_executable(VisitTarget visit, void* context) {
  if (!platform::find_first(flight_pattern, 0, record)) return false;
  do {
    const char* name = platform::found_name(record);
    const char* why = reason_to_skip(name);
    if (why == nullptr && !build_path(name)) why = "\nFile name too long";
    if (why != nullptr) {
      platform::write(Stream::err, why);
      platform::write(Stream::err, ", skipped: ");
      platform::write(Stream::err, flight_prefix);
      write_escaped(name);
      platform::write(Stream::err, "\n");
      continue;
    }
    visit(path, context);
  } while (platform::find_next(record));
  return true;
}

void report_no_executables(const char* tool_name) {
  platform::write(Stream::out, "\aUnable to find any file ", flight_pattern, "!\nMake sure ");
  platform::write(Stream::out, tool_name);
  platform::write(Stream::out, " is run from the Galmere main directory\n\n\n");
}

}  // namespace tools
