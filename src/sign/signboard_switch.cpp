/*
 * Turns the PG_SIGNBOARD build macro into a constant; undefined or zero gives false.
 */
#include "sign/signboard_switch.h"

namespace pg {

#if defined(PG_SIGNBOARD) && PG_SIGNBOARD
const bool signboardOn = true;
#else
const bool signboardOn = false;
#endif

}  // namespace pg
