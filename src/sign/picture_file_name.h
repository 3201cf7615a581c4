#pragma once
#include <string>
#include <string_view>

namespace pg {

// Where a sponsor picture is kept: "sign-" and the first 8 bytes of the SHA-256 of
// the address text, in lower-case hex. The same text always gives the same name.
std::string signPictureFileName(std::string_view imageURL);

}  // namespace pg
