#include "engine/walk.h"

#include "platform/platform.h"

namespace engine {

namespace {

using platform::Stream;

constexpr char directory_prefix[] = "flight\\";
constexpr uint16_t prefix_length = sizeof(directory_prefix) - 1;

// One record for the whole enumeration and the target path of the front
// end; both outlive every engine call they serve.
constinit platform::FindRecord record = {};
constinit char path[path_capacity] = {};

// Builds "flight\\NAME"; false when the name does not fit.
bool build_path(const char* name) {
  uint16_t i = 0;
  for (; i < prefix_length; ++i) path[i] = directory_prefix[i];
  for (const char* c = name; *c != '\0'; ++c) {
    if (i + 1 >= path_capacity) return false;
    path[i++] = *c;
  }
  path[i] = '\0';
  return true;
}

}  // namespace

bool for_each_executable(VisitTarget visit, void* context) {
  if (!platform::find_first("flight\\*.exe", 0, record)) return false;
  do {
    const char* name = platform::found_name(record);
    const char* skipped = nullptr;  // the reason, on a line of its own
    switch (platform::found_kind(record)) {
      case platform::EntryKind::symbolic_link: skipped = "\nSymbolic link"; break;
      case platform::EntryKind::backslash_name: skipped = "\nFile name holds a backslash"; break;
      case platform::EntryKind::plain_file:
        if (!build_path(name)) skipped = "\nFile name too long";
        break;
    }
    if (skipped != nullptr) {
      platform::write(Stream::err, skipped);
      platform::write(Stream::err, ", skipped: flight\\", name, "\n");
      continue;
    }
    visit(path, context);
  } while (platform::find_next(record));
  return true;
}

void report_no_executables(const char* tool_name) {
  platform::write(Stream::out, "\aUnable to find any file flight\\*.exe!\nMake sure ", tool_name,
                  " is run from the Galmere main directory\n\n\n");
}

}  // namespace engine
