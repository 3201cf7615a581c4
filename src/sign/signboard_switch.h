#pragma once

namespace pg {

// Whether the sponsor signboard is built in. It is not: no feed is fetched, no board
// is painted and its menu items stay hidden.
inline constexpr bool signboardOn = false;

}  // namespace pg
