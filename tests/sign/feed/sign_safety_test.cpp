/*
 * Tables for the filters that stand between a decoded feed and the screen. https and feedAddress
 * decide whether an address may be used and return no value when it may not; cut shortens a text,
 * and clean applies such rules to each field of an entry. The address checks look at the text as
 * written, since a URL parser may rewrite a host into a different spelling. The functions are
 * called directly, with no service or network.
 */
#include "sign/sign_safety.h"

#include <gtest/gtest.h>

#include <string>

namespace pg {
namespace {

using namespace SignSafety;

// Here n counts copies of s, not bytes: 40 copies of "あ" make 120 bytes.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The scheme must be lower-case "https" and a host must follow it. A port alone does not count as
// a host. An absent text is refused just as an empty one is.
TEST(SignSafetyHttps, AddressTable) {
  struct Case {
    std::optional<std::string> text;
    bool accepted;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {"http://shop.example/", false},
      {"ftp://shop.example/file", false},
      {"HTTPS://shop.example/", false},
      {"Https://shop.example/", false},
      {"https://:443/no-host", false},
      {"https:///", false},
      {"https://", false},
      {"not a url", false},
      {"", false},
      {"shop.example/page", false},
      {"javascript:alert(1)", false},
      {"https://shop.example", true},
      {"https://shop.example/any/path?q=1#frag", true},
      {"https://127.0.0.1:8443/p.png", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(https(c.text).has_value(), c.accepted) << c.text.value_or("(absent)");
  EXPECT_EQ(https(std::string("https://shop.example/a"))->host, "shop.example");
}

// An https address may name any host. With another scheme, even ftp, the host must be spelled
// exactly 127.0.0.1.
TEST(SignSafetyFeedAddress, HttpsOrTheLoopbackNumber) {
  struct Case {
    const char* text;
    bool fetched;
  };
  // 2130706433 is 127 × 2^24 + 1, and octal 0177 is 127, so both mean the loopback number yet are
  // refused for their spelling. Everything before "@" is the user part, and a number inside the
  // query does not count either.
  const Case cases[] = {
      {"http://127.0.0.1:8123/sign.json", true},
      {"http://127.0.0.1/sign.json", true},
      {"ftp://127.0.0.1/sign.json", true},
      {"http://localhost:8123/sign.json", false},
      {"http://127.0.0.2/sign.json", false},
      // The loopback number in other spellings the URL parser would rewrite to it.
      {"http://127.1/sign.json", false},
      {"http://127.0.1/sign.json", false},
      {"http://2130706433/sign.json", false},
      {"http://0x7f.0.0.1/sign.json", false},
      {"http://0x7f000001/sign.json", false},
      {"http://0177.0.0.1/sign.json", false},
      {"http://127.0.0.01/sign.json", false},
      {"http://127.0.0.1./sign.json", false},
      {"http://%31%32%37.0.0.1/sign.json", false},
      {"http://[::ffff:127.0.0.1]/sign.json", false},
      // The host is what follows the user part, not what precedes it.
      {"http://127.0.0.1@shop.example/sign.json", false},
      {"http://127.0.0.1:80@shop.example/sign.json", false},
      {"http://user@127.0.0.1:8123/sign.json", true},
      {"http:127.1/sign.json?next=http://127.0.0.1/", false},
      {"http://127.0.0.1?q=1", true},
      {"http://shop.example/sign.json", false},
      {"https://shop.example/sign.json", true},
      {"https://localhost/sign.json", true},
      {"no address", false},
  };
  for (const Case& c : cases) EXPECT_EQ(feedAddress(c.text).has_value(), c.fetched) << c.text;
}

// The limit is 40 characters as a reader counts them, not bytes or code points. Line breaks are
// removed before counting, so ten leading breaks cost nothing.
TEST(SignSafetyCut, TextTable) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::string latin45 = repeat("a", 45);
  const std::string japanese45 = repeat("あ", 45);
  // A flag is two code points and an accented e can be two as well; each counts once and is never
  // split at the limit. Some literals are written in two pieces because "B" is a hex digit and
  // would otherwise join the \x escape before it.
  const Case cases[] = {
      {"45 latin letters", latin45, repeat("a", 40)},
      {"45 japanese letters, not 40 bytes", japanese45, repeat("あ", 40)},
      {"CR LF", "A\r\nB", "AB"},
      {"U+2028", "A\u2028B", "AB"},
      {"every break", "A\nB\vC\fD\rE\u0085F\u2029G", "ABCDEFG"},
      {"tab stays", "A\tB", "A\tB"},
      {"other controls stay",
       "A\x01"
       "B",
       "A\x01"
       "B"},
      {"combining marks are one character", repeat("e\u0301", 41), repeat("e\u0301", 40)},
      {"flag sequence is one character", repeat("\U0001F1EF\U0001F1F5", 41),
       repeat("\U0001F1EF\U0001F1F5", 40)},
      {"breaks do not count", repeat("\n", 10) + latin45, repeat("a", 40)},
      {"empty stays empty", "", ""},
      {"only breaks become empty", "\r\n\n", ""},
      {"stray bytes dropped",
       "A\xff"
       "B",
       "AB"},
  };
  for (const Case& c : cases) EXPECT_EQ(cut(c.in), c.out) << c.name;
}

TEST(SignSafetyClean, FieldByField) {
  SignAd ad;
  // Without the CR LF this is 51 characters, so 40 are kept: the T and 39 of the x's.
  ad.title = "T\r\n" + repeat("x", 50);
  ad.subtitle = "S\u2028s";
  // Labels have a shorter limit: of these nine letters six remain.
  ad.label = "ABCDEFGHI";
  ad.imageURL = "https://pics.example/a.png";
  ad.linkURL = "http://shop.example/";
  ad.linkTitle = "L\nl";
  ad.bundledImage = "sign-pellory";
  ad.title_en = repeat("e", 41);
  ad.subtitle_en = "s\r";
  ad.linkTitle_en = std::nullopt;
  const SignAd c = clean(ad);
  EXPECT_EQ(c.title, "T" + repeat("x", 39));
  EXPECT_EQ(c.subtitle, "Ss");
  EXPECT_EQ(c.label, "ABCDEF");
  EXPECT_EQ(c.imageURL, "https://pics.example/a.png");
  EXPECT_FALSE(c.linkURL) << "http link dropped";
  EXPECT_EQ(c.linkTitle, "Ll");
  // Entries that pass through clean lose the name of a bundled picture; only an entry that skips
  // it, such as the built-in one, can keep it.
  EXPECT_FALSE(c.bundledImage);
  EXPECT_EQ(c.title_en, repeat("e", 40));
  EXPECT_EQ(c.subtitle_en, "s");
  EXPECT_FALSE(c.linkTitle_en);
}

// A label is only shortened, so its break survives, unlike those in titles. An accepted address is
// returned as its original text; a parser's form would have turned /a/../b into /b.
TEST(SignSafetyClean, LabelKeepsItsLineBreaksAndAddressesStayAsWritten) {
  SignAd ad{.title = "t", .subtitle = "s"};
  ad.label = "a\nb";
  ad.linkURL = "https://shop.example/a/../b";
  const SignAd c = clean(ad);
  EXPECT_EQ(c.label, "a\nb");
  EXPECT_EQ(c.linkURL, "https://shop.example/a/../b");
  EXPECT_FALSE(clean(SignAd{.title = "t", .subtitle = "s"}).label);
}

}  // namespace
}  // namespace pg
