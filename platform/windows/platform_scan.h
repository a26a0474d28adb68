// The search's inner loops on Windows: the x86-64 scan, as on the Linux
// host; mingw-w64 builds the same SSE2 and AVX2 loops for the same
// processors.
#pragma once

#include "platform/x86_64/scan.h"
