#include "tools/walk.h"

#include "platform/platform.h"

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

bool is_control(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// Why DOS could never have delivered this name, or nullptr: a path
// character would make the DOS path name another file, a control byte
// would reach the screen as it is.
const char* odd_name(const char* name) {
  const char* why = nullptr;
  for (const char* c = name; *c != '\0'; ++c) {
    if (is_control(*c)) return "\nFile name holds a control character";
    if (why != nullptr) continue;
    if (*c == '\\') why = "\nFile name holds a backslash";
    else if (*c == '/') why = "\nFile name holds a slash";
    else if (*c == ':') why = "\nFile name holds a colon";
  }
  return why;
}

// The name with every control byte written as an escape (\n, \r, \t,
// \xHH), so that it cannot move the cursor or forge a line.
void write_escaped(const char* name) {
  static constexpr char hex[] = "0123456789abcdef";
  for (const char* c = name; *c != '\0'; ++c) {
    const auto b = static_cast<unsigned char>(*c);
    if (!is_control(*c)) {
      platform::write_char(Stream::err, *c);
    } else if (b == '\n') {
      platform::write(Stream::err, "\\n");
    } else if (b == '\r') {
      platform::write(Stream::err, "\\r");
    } else if (b == '\t') {
      platform::write(Stream::err, "\\t");
    } else {
      const char escape[] = {'\\', 'x', hex[b >> 4], hex[b & 15], '\0'};
      platform::write(Stream::err, escape);
    }
  }
}

// Why the walk passes over the entry it was given, or nullptr.
const char* reason_to_skip(const char* name) {
  switch (platform::found_kind(record)) {
    case platform::EntryKind::symbolic_link: return "\nSymbolic link";
    case platform::EntryKind::reparse_point: return "\nLink or junction";
    case platform::EntryKind::plain_file: break;
  }
  if (const char* why = odd_name(name)) return why;
  if (!build_path(name)) return "\nFile name too long";
  return nullptr;
}

}  // namespace

bool for_each_executable(VisitTarget visit, void* context) {
  if (!platform::find_first(flight_pattern, 0, record)) return false;
  do {
    const char* name = platform::found_name(record);
    if (const char* why = reason_to_skip(name)) {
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
