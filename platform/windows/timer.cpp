// The millisecond wait on Windows.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void wait_ms(uint16_t ms) { Sleep(ms); }

}  // namespace platform
