// The search's inner loops on Windows: the same plain C++ as on the Linux
// host, built by the same kind of compiler for the same processors.
#pragma once

#include "platform/host/scan.h"
