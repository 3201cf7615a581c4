#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sign/sign_feed.h"

namespace pg {

// The rules everything from the sign feed passes before it reaches the screen, the
// disk or the browser.
namespace SignSafety {

inline constexpr size_t maxFeedBytes = 65536;
inline constexpr size_t maxImageBytes = 2097152;
// In user-perceived characters (extended grapheme clusters).
inline constexpr size_t maxText = 40;
inline constexpr size_t maxLabel = 6;
inline constexpr size_t maxAds = 10;

// A web address that passed a rule, as the URL parser normalised it.
struct Address {
  std::string url;
  std::string scheme;
  std::string host;
};

// Parses an absolute URL (any scheme); none when it is not one.
std::optional<Address> parseAddress(std::string_view text);

// An address that may be fetched or opened: scheme exactly "https" (lower case, as
// written) and a host.
std::optional<Address> https(const std::optional<std::string>& text);

// The feed's own address: https, or any scheme when the host is exactly 127.0.0.1.
std::optional<Address> feedAddress(std::string_view text);

// The first `count` user-perceived characters of `text`.
std::string firstCharacters(std::string_view text, size_t count);

// Drops every character that starts with a line break (LF, VT, FF, CR, NEL, LS,
// PS), then keeps the first maxText characters. Invalid UTF-8 bytes are dropped.
std::string cut(std::string_view text);

// A copy safe to show: texts cut, the label shortened, addresses that are not https
// removed, and no program resource named.
SignAd clean(const SignAd& ad);

}  // namespace SignSafety

}  // namespace pg
