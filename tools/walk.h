// The walk over the simulator's executables, shared by both front ends.
#pragma once

#include <cstdint>

namespace tools {

// Room for "flight\\" and the found name.
constexpr uint16_t path_capacity = 180;

// Called once per executable with its path ("flight\\NAME").
using VisitTarget = void (*)(const char* path, void* context);

// Find First / Find Next over "flight\\*.exe", plain files only, in the
// directory's order. Returns false when Find First found nothing. An entry
// that DOS could never have delivered (a link, a name holding a path
// character or a control byte) and a name that does not fit the path
// buffer are passed over, each with a line on standard error.
bool for_each_executable(VisitTarget visit, void* context);

// The bell, "Unable to find any file flight\\*.exe!" and the hint naming
// the tool, then an empty line.
void report_no_executables(const char* tool_name);

}  // namespace tools
