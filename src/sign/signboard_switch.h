#pragma once

namespace pg {

// Whether the sponsor signboard is built in (cmake -DPG_SIGNBOARD=ON). Without it no
// feed is fetched, no cache is read, no board is painted and its menu items stay
// hidden. Fixed when the program is built; defined in one file only, so everything
// else compiles the same either way.
extern const bool signboardOn;

}  // namespace pg
