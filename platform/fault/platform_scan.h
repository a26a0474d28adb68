// The search's inner loops on the fault platform: it runs on the host, so
// the host's x86-64 scan.
#pragma once

#include "platform/x86_64/scan.h"
