// Feed documents as a hostile server might send them: decoding must never crash,
// and whatever decodes must come out of `clean` within the rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sign/sign_feed.h"
#include "sign/sign_safety.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool hasLineBreak(std::string_view s) {
  // LF, VT, FF, CR as bytes; NEL, LS and PS as their UTF-8 forms.
  for (char c : s)
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
  return s.find("\xC2\x85") != std::string_view::npos ||
         s.find("\xE2\x80\xA8") != std::string_view::npos ||
         s.find("\xE2\x80\xA9") != std::string_view::npos;
}

void checkText(const std::string& s) {
  using namespace pg::SignSafety;
  check(!hasLineBreak(s));
  check(firstCharacters(s, maxText) == s);
  check(cut(s) == s);  // cutting is idempotent
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto feed = pg::decodeSignFeed(text);
  // Raw texts go through the rules too: they must cope with any bytes.
  checkText(pg::SignSafety::cut(text));
  pg::SignSafety::feedAddress(text);
  if (!feed) return 0;
  check(*feed == *feed);
  for (const pg::SignAd& ad : feed->ads) {
    const pg::SignAd c = pg::SignSafety::clean(ad);
    checkText(c.title);
    checkText(c.subtitle);
    for (const auto* t : {&c.linkTitle, &c.title_en, &c.subtitle_en, &c.linkTitle_en})
      if (*t) checkText(**t);
    if (c.label)
      check(pg::SignSafety::firstCharacters(*c.label, pg::SignSafety::maxLabel) == *c.label);
    check(!c.bundledImage);
    check(!c.imageURL || pg::SignSafety::https(c.imageURL));
    check(!c.linkURL || pg::SignSafety::https(c.linkURL));
    check(pg::SignSafety::clean(c) == c);
    (void)ad.shownTitle(false);
    (void)ad.shownLinkTitle(false);
  }
  return 0;
}
