#pragma once

namespace pg {

// Whether the sponsor signboard is built in (cmake -DPG_SIGNBOARD=ON). Without it no
// feed is fetched, no cache is read, no board is painted and its menu items stay hidden.
#if defined(PG_SIGNBOARD) && PG_SIGNBOARD
inline constexpr bool signboardOn = true;
#else
inline constexpr bool signboardOn = false;
#endif

}  // namespace pg
