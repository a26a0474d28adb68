// The millisecond wait: nothing to wait for in a test, whose platform has
// no clock the programs could observe.
#include "platform/platform.h"

namespace platform {

void wait_ms(uint16_t) {}

}  // namespace platform
