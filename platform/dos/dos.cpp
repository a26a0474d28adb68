/*
 * Folds DOS's carry flag and AX into one signed result.
 */
#include "platform/dos/dos.h"

namespace dos {

int32_t call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  Registers r = {};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  // Widened first, so a successful AX of 0xFFFF stays 65535.
  return int21(r) ? int32_t{r.ax} : -int32_t{r.ax};
}

}  // namespace dos
