// The search's inner loops on the fault platform: it runs on the host, so
// the host's.
#pragma once

#include "platform/host/scan.h"
