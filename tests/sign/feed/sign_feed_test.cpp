/*
 * Checks how feed text becomes a SignFeed, when two feeds count as equal, which texts an entry
 * shows in each language, and what the built-in feed holds. Decoding is all or nothing:
 * decodeSignFeed returns either a whole feed or no value, so one wrong entry rejects its
 * neighbours too. Values come through as given, because limits on seconds, entry count and text
 * length belong to later steps. The tests share only one constant document and can run in any
 * order.
 */
#include "sign/sign_feed.h"

#include <gtest/gtest.h>

#include <string>

namespace pg {
namespace {

// The first entry fills every optional key except bundledImage and the second has only the two
// required ones, so one decode covers both the present and the absent side.
const char* kTwoEntries = R"({
  "rotateSeconds": 30,
  "advertiseURL": "https://ads.example/",
  "ads": [
    {"title": "きのこ", "subtitle": "森の店", "label": "PR", "imageURL": "https://a.example/p.png",
     "linkURL": "https://a.example/", "linkTitle": "森", "title_en": "Mushrooms",
     "subtitle_en": "Forest shop", "linkTitle_en": "Forest"},
    {"title": "竹", "subtitle": "竹細工"}
  ]
})";

TEST(SignFeedDecode, ReadsEveryField) {
  const auto feed = decodeSignFeed(kTwoEntries);
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->rotateSeconds, 30.0);
  EXPECT_EQ(feed->advertiseURL, "https://ads.example/");
  ASSERT_EQ(feed->ads.size(), 2u);
  const SignAd& a = feed->ads[0];
  EXPECT_EQ(a.title, "きのこ");
  EXPECT_EQ(a.subtitle, "森の店");
  EXPECT_EQ(a.label, "PR");
  EXPECT_EQ(a.imageURL, "https://a.example/p.png");
  EXPECT_EQ(a.linkURL, "https://a.example/");
  EXPECT_EQ(a.linkTitle, "森");
  EXPECT_EQ(a.title_en, "Mushrooms");
  EXPECT_EQ(a.subtitle_en, "Forest shop");
  EXPECT_EQ(a.linkTitle_en, "Forest");
  // The document names no bundled picture, so this must be absent and not an empty string.
  EXPECT_FALSE(a.bundledImage);
  const SignAd& b = feed->ads[1];
  EXPECT_EQ(b.title, "竹");
  EXPECT_FALSE(b.label || b.imageURL || b.linkURL || b.linkTitle || b.title_en);
}

// Each row pairs a document with whether any feed comes out at all. Optional keys may be missing
// or null, but a value of the wrong type rejects the document even when the key is optional.
// Title, subtitle and ads must be there and must not be null.
TEST(SignFeedDecode, StrictTable) {
  struct Case {
    const char* name;
    const char* document;
    bool accepted;
  };
  // An empty ads list decodes here although the service refuses to put such a feed in force, so
  // that refusal has to stay outside the decoder. Unknown keys are ignored at both levels, which
  // lets a feed carry additions without breaking the decoder. Text after the closing brace still
  // fails.
  const Case cases[] = {
      {"minimal", R"({"ads":[{"title":"a","subtitle":"b"}]})", true},
      {"empty ads decode", R"({"ads":[]})", true},
      {"fraction seconds", R"({"rotateSeconds":2.5,"ads":[]})", true},
      {"null optionals", R"({"rotateSeconds":null,"advertiseURL":null,"ads":[
          {"title":"a","subtitle":"b","label":null,"imageURL":null,"bundledImage":null}]})",
       true},
      {"unknown keys at both levels", R"({"extra":{"x":[1]},"ads":[
          {"title":"a","subtitle":"b","colour":"red"}]})",
       true},
      {"no ads", R"({"rotateSeconds":90})", false},
      {"null ads", R"({"ads":null})", false},
      {"ads is an object", R"({"ads":{"title":"a","subtitle":"b"}})", false},
      {"one entry without subtitle", R"({"ads":[{"title":"a","subtitle":"b"},{"title":"c"}]})",
       false},
      {"null title", R"({"ads":[{"title":null,"subtitle":"b"}]})", false},
      {"number as title", R"({"ads":[{"title":5,"subtitle":"b"}]})", false},
      {"seconds as text", R"({"rotateSeconds":"90","ads":[]})", false},
      {"boolean seconds", R"({"rotateSeconds":true,"ads":[]})", false},
      {"number as label", R"({"ads":[{"title":"a","subtitle":"b","label":1}]})", false},
      {"array as link", R"({"ads":[{"title":"a","subtitle":"b","linkURL":["x"]}]})", false},
      {"object advertise", R"({"advertiseURL":{},"ads":[]})", false},
      {"entry is text", R"({"ads":["a"]})", false},
      {"keys are case-sensitive", R"({"Ads":[]})", false},
      {"top level is an array", R"([{"ads":[]}])", false},
      {"bad JSON", R"({"ads":[)", false},
      {"trailing garbage", R"({"ads":[]} x)", false},
      {"empty document", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodeSignFeed(c.document).has_value(), c.accepted) << c.name;
}

TEST(SignFeedDecode, InvalidUtf8IsAFailureNotACrash) {
  // 0xC3 opens a two-byte character, but 0x28 is an ordinary "(" and cannot continue it.
  const std::string bad =
      std::string(R"({"ads":[{"title":")") + "\xC3\x28" + R"(","subtitle":"b"}]})";
  EXPECT_FALSE(decodeSignFeed(bad));
  // 0xE3 0x81 are the first two bytes of a three-byte character, so the closing quote arrives
  // where the third byte belongs.
  const std::string truncated =
      std::string(R"({"ads":[{"title":")") + "\xE3\x81" + R"(","subtitle":"b"}]})";
  EXPECT_FALSE(decodeSignFeed(truncated));
}

TEST(SignFeedDecode, NullAndMissingLabelAreBothAbsentAndSecondsStayAsGiven) {
  const auto withNull =
      decodeSignFeed(R"({"rotateSeconds":5,"ads":[{"title":"a","subtitle":"b","label":null}]})");
  const auto without =
      decodeSignFeed(R"({"rotateSeconds":5,"ads":[{"title":"a","subtitle":"b"}]})");
  ASSERT_TRUE(withNull && without);
  EXPECT_FALSE(withNull->ads[0].label);
  // Comparing whole feeds proves that null leaves no trace in any field, not just in the label.
  EXPECT_EQ(*withNull, *without);
  // The service raises short intervals to 10, but the decoder hands 5 on untouched.
  EXPECT_EQ(withNull->rotateSeconds, 5.0);
}

// The first title writes é as one code point (5 bytes in all) and the second as e plus a combining
// accent (6 bytes). They are the same text, so a byte comparison would report a change where a
// reader sees none.
TEST(SignFeedEquality, TextsCompareByCanonicalEquivalence) {
  SignAd a{.title = "caf\u00e9", .subtitle = "x"};
  SignAd b{.title = "cafe\u0301", .subtitle = "x"};
  EXPECT_EQ(a, b);
  b.label = "PR";
  EXPECT_NE(a, b) << "absent differs from present";
  a.label = "PR";
  EXPECT_EQ(a, b);
  // The optional now holds an empty string while the other side holds nothing, and equality keeps
  // these two states apart.
  b.title_en = "";
  EXPECT_NE(a, b) << "an empty text is still present";

  SignFeed f{.rotateSeconds = 90, .advertiseURL = std::nullopt, .ads = {a}};
  SignFeed g = f;
  EXPECT_EQ(f, g);
  g.rotateSeconds = std::nullopt;
  EXPECT_NE(f, g);
  // Starts again from an equal copy, so the extra entry is the only difference left to find.
  g = f;
  g.ads.push_back(a);
  EXPECT_NE(f, g);
  EXPECT_FALSE(canonicallyEqual("a", "b"));
  EXPECT_TRUE(canonicallyEqual("\u212b", "\u00c5")) << "ANGSTROM SIGN is A with ring";
}

// In Japanese the link title falls back from linkTitle to title. Otherwise the order is
// linkTitle_en, linkTitle, title_en, title: with title "A", linkTitle "X" and title_en "B" the
// heading is "B" but the link reads "X".
TEST(SignFeedLanguage, ShownTextsTable) {
  struct Case {
    const char* name;
    SignAd ad;
    bool japanese;
    const char* title;
    const char* linkTitle;
  };
  const Case cases[] = {
      {"english title wins", {.title = "A", .subtitle = "s", .title_en = "B"}, false, "B", "B"},
      {"no english title", {.title = "A", .subtitle = "s"}, false, "A", "A"},
      {"base link title beats english title",
       {.title = "A", .subtitle = "s", .linkTitle = "X", .title_en = "B"},
       false,
       "B",
       "X"},
      {"english link title first",
       {.title = "A", .subtitle = "s", .linkTitle = "X", .title_en = "B", .linkTitle_en = "Y"},
       false,
       "B",
       "Y"},
      {"japanese never uses _en",
       {.title = "A", .subtitle = "s", .title_en = "B", .linkTitle_en = "Y"},
       true,
       "A",
       "A"},
      {"japanese link title", {.title = "A", .subtitle = "s", .linkTitle = "X"}, true, "A", "X"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ad.shownTitle(c.japanese), c.title) << c.name;
    EXPECT_EQ(c.ad.shownLinkTitle(c.japanese), c.linkTitle) << c.name;
  }
  const SignAd sub{.title = "A", .subtitle = "s", .subtitle_en = "t"};
  EXPECT_EQ(sub.shownSubtitle(true), "s");
  EXPECT_EQ(sub.shownSubtitle(false), "t");
}

TEST(SignFeedBuiltIn, OneEntryWithTheProgramPicture) {
  const SignFeed& feed = SignFeed::builtIn();
  EXPECT_EQ(feed.rotateSeconds, 90.0);
  ASSERT_EQ(feed.ads.size(), 1u);
  const SignAd& ad = feed.ads[0];
  EXPECT_EQ(ad.title, "デスクトップ育成ゲーム");
  EXPECT_EQ(ad.subtitle, "この看板の広告主を募集中（メニューから）");
  EXPECT_EQ(ad.label, "PR");
  EXPECT_FALSE(ad.imageURL);
  EXPECT_EQ(ad.bundledImage, "sign-pellory");
  EXPECT_EQ(ad.linkTitle, "Pellory");
  EXPECT_EQ(ad.title_en, "A garden on your desktop");
  EXPECT_EQ(ad.subtitle_en, "Advertise here — see the menu");
  // The expected addresses are built from signMakerHost(), so the test follows the host when that
  // function changes.
  const std::string site = "https://" + std::string(signMakerHost()) + "/";
  EXPECT_EQ(ad.linkURL, site);
  EXPECT_EQ(feed.advertiseURL, site + "#connect");
  // Compares addresses, not values: builtInAd() must refer to the entry inside the built-in feed
  // and not to a copy.
  EXPECT_EQ(&SignFeed::builtInAd(), &ad);
}

}  // namespace
}  // namespace pg
