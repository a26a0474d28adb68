// The search's inner loops on the Linux host: the x86-64 scan.
#pragma once

#include "platform/x86_64/scan.h"
