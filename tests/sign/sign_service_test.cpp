/*
 * Tests the service that fetches the feed, stores it, rotates its entries and supplies their
 * pictures. A service starts from the cache file if that is usable and from the built-in feed if
 * not, then requests the feed; an accepted answer replaces the feed, is written to the cache and
 * notifies observers. Timers run on virtual time but requests are real, so each test calls
 * settle() before it looks at results. start() must come after the settings and cache file are
 * prepared, and it resets the notification count.
 */
#include "sign/sign_service.h"

#include <gtest/gtest.h>

#include "sign/picture_file_name.h"
#include "sign/sign_safety.h"
#include "sign_service_fixture.h"
#include "testing/pictures/test_pictures.h"

namespace pg {
namespace {

using testing::readFile;
using testing::Reply;
using testing::SignServiceTest;
using testing::writeFile;

// Builds one entry as JSON text without escaping anything, so a caller that wants a line break
// passes the JSON escape for it. The extra part has to begin with a comma: entry("two") gives
// {"title":"two","subtitle":"sub two"}.
std::string entry(const std::string& title, const std::string& extra = "") {
  return R"({"title":")" + title + R"(","subtitle":"sub )" + title + "\"" + extra + "}";
}

// The top part goes in front of "ads" and must therefore end with a comma.
std::string feedOf(const std::vector<std::string>& entries, const std::string& top = "") {
  std::string s = "{" + top + R"("ads":[)";
  for (size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
  return s + "]}";
}

const std::string kGood =
    feedOf({entry("one", R"(,"linkURL":"https://one.example/","linkTitle":"One")"), entry("two"),
            entry("three")},
           R"("rotateSeconds":30,"advertiseURL":"https://ads.example/",)");

TEST_F(SignServiceTest, WithoutCacheOrNetworkTheBuiltInEntryStaysPut) {
  defaults.setString("signURL", "http://127.0.0.1:1/sign.json");  // nothing listens there
  SignService& s = start();
  settle();
  EXPECT_EQ(s.feed(), SignFeed::builtIn());
  EXPECT_EQ(s.current(), SignFeed::builtInAd());
  // An hour covers forty intervals of 90 seconds but stays short of the six-hour refresh, so
  // rotation is the only thing under test.
  loop.advance(3600);
  EXPECT_EQ(notified, 0) << "one entry: rotation never notifies";
  EXPECT_FALSE(std::filesystem::exists(cacheFile()));
  // The data folder is made even when there is nothing to store in it.
  EXPECT_TRUE(std::filesystem::is_directory(dir()));
}

TEST_F(SignServiceTest, AGoodFeedIsAppliedCachedAsReceivedAndRotated) {
  serveFeed(kGood);
  SignService& s = start();
  settle();
  ASSERT_EQ(s.feed().ads.size(), 3u);
  EXPECT_EQ(s.current().title, "one");
  EXPECT_EQ(s.feed().advertiseURL, "https://ads.example/");
  EXPECT_EQ(notified, 1);
  // The file holds the received bytes and not a feed written out again.
  EXPECT_EQ(readFile(cacheFile()), kGood);
  EXPECT_EQ(s.rotationInterval(), 30);
  loop.advance(29.9);
  EXPECT_EQ(s.index(), 0);
  loop.advance(0.1);
  EXPECT_EQ(s.current().title, "two");
  EXPECT_EQ(notified, 2);
  // Sixty seconds are two turns: from "two" to "three" and then back to "one".
  loop.advance(60);
  EXPECT_EQ(s.current().title, "one") << "wraps around";
}

TEST_F(SignServiceTest, AnIdenticalFeedChangesNothing) {
  serveFeed(kGood);
  SignService& s = start();
  settle();
  loop.advance(30);
  ASSERT_EQ(s.index(), 1);
  const int before = notified;
  // With the file gone, any new write would show, even one with the same content.
  std::filesystem::remove(cacheFile());
  loop.advance(15);  // halfway through the rotation
  s.refresh();
  settle();
  EXPECT_EQ(feed.hits("/sign.json"), 2);
  EXPECT_EQ(s.index(), 1);
  EXPECT_EQ(notified, before);
  EXPECT_FALSE(std::filesystem::exists(cacheFile())) << "nothing written";
  // 15 seconds before the refresh and 15 after make one full interval. Had the refresh restarted
  // the timer, the next entry would be another 15 seconds away.
  loop.advance(15);
  EXPECT_EQ(s.index(), 2) << "the timer kept its phase";
}

// The limit of ten applies to the feed in memory only. The cache is written from the answer as
// received, so the limit has to be applied again whenever the file is read.
TEST_F(SignServiceTest, TwentyFiveEntriesKeepTheFirstTenAndTheCacheKeepsAll) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 25; ++i) entries.push_back(entry("e" + std::to_string(i)));
  const std::string body = feedOf(entries);
  serveFeed(body);
  SignService& s = start();
  settle();
  ASSERT_EQ(s.feed().ads.size(), 10u);
  EXPECT_EQ(s.feed().ads.back().title, "e10");
  EXPECT_EQ(readFile(cacheFile()), body);
  EXPECT_EQ(decodeSignFeed(readFile(cacheFile()))->ads.size(), 25u);
  EXPECT_EQ(s.rotationInterval(), 90) << "no rotateSeconds";
}

// Intervals are held between 10 and 21600 seconds: 3 becomes 10 and 1e300 becomes 21600, while
// 12.5 and 600 pass unchanged. A missing value gives 90.
TEST_F(SignServiceTest, RotationIntervalTable) {
  const std::pair<const char*, double> cases[] = {{"", 90},
                                                  {R"("rotateSeconds":3,)", 10},
                                                  {R"("rotateSeconds":600,)", 600},
                                                  {R"("rotateSeconds":12.5,)", 12.5},
                                                  {R"("rotateSeconds":1e300,)", 21600}};
  for (const auto& [top, interval] : cases) {
    serveFeed(feedOf({entry("a"), entry("b")}, top));
    SignService& s = start();
    // From the second row on the service begins with the feed cached by the row before, so the new
    // interval counts only once the fetch is handed over.
    settle();
    EXPECT_EQ(s.rotationInterval(), interval) << top;
  }
}

TEST_F(SignServiceTest, ExactlyTheCapIsTakenOneByteMoreIsNot) {
  std::string body = feedOf({entry("cap")});
  // Spaces after the closing brace are valid JSON, so the padding changes the size and nothing
  // else.
  body += std::string(SignSafety::maxFeedBytes - body.size(), ' ');
  ASSERT_EQ(body.size(), 65536u);
  serveFeed(body);
  SignService& s = start();
  settle();
  EXPECT_EQ(s.current().title, "cap");

  std::filesystem::remove(cacheFile());
  // Apart from its length this body is a good feed, which leaves the size as the only ground for
  // refusing it.
  serveFeed(feedOf({entry("over")}) + std::string(65537 - feedOf({entry("over")}).size(), ' '));
  s.refresh();
  settle();
  EXPECT_EQ(s.current().title, "cap");
  EXPECT_FALSE(std::filesystem::exists(cacheFile()));
}

// Each hostile answer leaves the cached feed in force, writes nothing and notifies
// nobody.
TEST_F(SignServiceTest, HostileAnswersLeaveThePreviousFeed) {
  struct Case {
    const char* name;
    Reply reply;
  };
  // Rows that use this body would be accepted if the decoder alone decided; the status, the length
  // or the unfinished transfer must stop them.
  const std::string good = feedOf({entry("new")});
  const Case cases[] = {
      {"204", Reply{204, "", {}}},
      {"304", Reply{304, "", {}}},
      {"404 with a feed body", Reply{404, good, {}}},
      {"bad JSON", Reply{200, R"({"ads":[{"title":)", {}}},
      {"wrong type in one entry",
       Reply{200, feedOf({entry("a"), R"({"title":"b","subtitle":7})"}), {}}},
      {"no entries", Reply{200, R"({"ads":[]})", {}}},
      {"invalid UTF-8", Reply{200, feedOf({entry("\xC3\x28")}), {}}},
      {"65537 bytes", Reply{200, good + std::string(65537 - good.size(), ' '), {}}},
      {"redirect to http", Reply{302, "", {"Location: " + feed.url("/plain.json")}}},
      {"never answers", Reply{200, "", {}, Reply::Behaviour::silent}},
      {"body never ends", Reply{200, good, {}, Reply::Behaviour::stall}},
      {"endless body", Reply{200, std::string(8192, ' '), {}, Reply::Behaviour::endless}},
  };
  // The redirect leads to a good feed on purpose. If it were followed, this route would be hit and
  // the new entry would appear.
  feed.route("/plain.json", Reply{200, good, {}});
  // Two entries, so that rotation can still be seen after the refused answer.
  const std::string cached = feedOf({entry("cached"), entry("cached 2")});
  for (const Case& c : cases) {
    std::filesystem::create_directories(dir());
    // The file is put back for each row before start(), because the service reads it while being
    // made.
    writeFile(cacheFile(), cached);
    feed.route("/sign.json", c.reply);
    defaults.setString("signURL", feed.url("/sign.json"));
    // The short limit ends the rows whose answer never completes; at the default of 10 seconds
    // each of them would hold up the test.
    SignService& s = start(0.5);
    settle();
    EXPECT_EQ(s.current().title, "cached") << c.name;
    EXPECT_EQ(s.feed().ads.size(), 2u) << c.name;
    EXPECT_EQ(readFile(cacheFile()), cached) << c.name;
    EXPECT_EQ(notified, 0) << c.name;
    // The cached feed names no interval, so one turn takes the default 90 seconds.
    loop.advance(90);
    EXPECT_EQ(s.current().title, "cached 2") << c.name << ": still rotating";
  }
  EXPECT_EQ(feed.hits("/plain.json"), 0);
}

TEST_F(SignServiceTest, FetchedEntriesAreCleaned) {
  serveFeed(feedOf(
      {entry("a\\r\\nb", R"(,"linkURL":"http://shop.example/","bundledImage":"sign-pellory")"),
       entry("c")},
      R"("advertiseURL":"http://ads.example/",)"));
  SignService& s = start();
  settle();
  const SignAd& ad = s.current();
  EXPECT_EQ(ad.title, "ab");
  EXPECT_FALSE(ad.linkURL);
  EXPECT_FALSE(ad.bundledImage);
  EXPECT_FALSE(s.feed().advertiseURL) << "advertise address not https";
  EXPECT_EQ(s.image(ad), nullptr) << "no resource picture for a fetched entry";
}

TEST_F(SignServiceTest, TheCacheSurvivesARestartWithoutNetwork) {
  serveFeed(kGood);
  start();
  settle();
  // This must be a copy, since the service that owns the feed is destroyed on the next line.
  const SignFeed fetched = service->feed();
  service.reset();
  defaults.setString("signURL", "http://127.0.0.1:1/sign.json");
  SignService& s = start();
  settle();
  // The restored entries have gone through decoding and filtering a second time and must come out
  // unchanged.
  EXPECT_EQ(s.feed().ads, fetched.ads);
  EXPECT_EQ(s.feed().advertiseURL, fetched.advertiseURL);
  EXPECT_EQ(s.current().title, "one");
}

TEST_F(SignServiceTest, ABadCacheFileFallsBackToTheBuiltInFeed) {
  std::filesystem::create_directories(dir());
  // One text that is not JSON, one valid feed without entries, and one good feed beyond the
  // 65536-byte limit: the rules for answers hold for the file as well.
  for (const std::string& bad : {std::string("not json"), std::string(R"({"ads":[]})"),
                                 feedOf({entry("big")}) + std::string(70000, ' ')}) {
    writeFile(cacheFile(), bad);
    defaults.setString("signURL", "http://127.0.0.1:1/sign.json");
    SignService& s = start();
    // Looks before settle(), because the choice between cache and built-in feed is made when the
    // service starts.
    EXPECT_EQ(s.feed(), SignFeed::builtIn());
    settle();
  }
}

TEST_F(SignServiceTest, AnOverrideThatIsNotAllowedFetchesNothing) {
  defaults.setString("signURL", "http://shop.example/sign.json");
  SignService& s = start();
  EXPECT_EQ(s.inFlight(), 0u);
  // A full interval passes, so the timed refresh is checked as well as the one at the start.
  loop.advance(SignService::refreshInterval);
  EXPECT_EQ(s.inFlight(), 0u);
  // The feed server does listen on this port, so only the spelling of the host can prevent a
  // request.
  defaults.setString("signURL", "http://localhost:" + std::to_string(feed.port()) + "/sign.json");
  s.refresh();
  EXPECT_EQ(s.inFlight(), 0u);
}

TEST_F(SignServiceTest, RefreshesEverySixHours) {
  serveFeed(kGood);
  start();
  settle();
  EXPECT_EQ(feed.hits("/sign.json"), 1);
  // One second short of the interval there must be no request; the next second starts it.
  loop.advance(SignService::refreshInterval - 1);
  EXPECT_EQ(service->inFlight(), 0u);
  loop.advance(1);
  settle();
  EXPECT_EQ(feed.hits("/sign.json"), 2);
}

// Stopping an identifier nobody holds is ignored and leaves the other observers in place.
TEST_F(SignServiceTest, ObserversByIdentifier) {
  serveFeed(feedOf({entry("a"), entry("b")}, R"("rotateSeconds":10,)"));
  SignService& s = start();
  settle();
  int second = 0;
  const std::string id = s.observe([&] { ++second; });
  EXPECT_EQ(id.size(), 36u);
  s.stopObserving("00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(s.observerCount(), 2u);
  loop.advance(10);
  EXPECT_EQ(second, 1);
  s.stopObserving(id);
  loop.advance(10);
  EXPECT_EQ(second, 1);
  // One notification for the feed and two for the turns. Removing the second observer did not
  // disturb the first.
  EXPECT_EQ(notified, 3);
}

// The name is "sign-" and the first 16 hex digits of the SHA-256 of the address, 5 + 16 = 21
// characters. The text is hashed as it stands, so a trailing slash or a capital letter gives
// another file.
TEST(SignPictureFileName, Sha256OfTheExactText) {
  EXPECT_EQ(signPictureFileName("abc"), "sign-ba7816bf8f01cfea");
  const std::string a = signPictureFileName("https://pics.example/a.png");
  EXPECT_EQ(a.size(), 21u);
  EXPECT_EQ(a, signPictureFileName("https://pics.example/a.png"));
  EXPECT_NE(a, signPictureFileName("https://pics.example/a.png/"));
  EXPECT_NE(a, signPictureFileName("https://pics.example/A.png"));
}

class SignPictureTest : public SignServiceTest {
 protected:
  // A feed whose only entry shows the picture at `path` on the TLS server.
  SignAd entryFor(const std::string& path) {
    serveFeed(feedOf({entry("pic", R"(,"imageURL":")" + pictures->url(path) + "\"")}));
    SignService& s = start();
    settle();
    return s.current();
  }
};

TEST_F(SignPictureTest, DownloadedOnceKeptOnDiskAndFoundAfterARestart) {
  pictures->route("/p.png", Reply{200, testing::pngBytes(testing::gradient(40, 40)), {}});
  const SignAd ad = entryFor("/p.png");
  ASSERT_TRUE(ad.imageURL);
  const int before = notified;
  // The first call starts the download and returns null at once. The second finds it under way and
  // must not start another.
  EXPECT_EQ(service->image(ad), nullptr) << "not yet";
  EXPECT_EQ(service->image(ad), nullptr);
  settle();
  EXPECT_EQ(pictures->hits("/p.png"), 1) << "one download while one is in flight";
  EXPECT_EQ(notified, before + 1);
  auto bitmap = service->image(ad);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->widthPx(), 40);
  const auto file = dir() / signPictureFileName(*ad.imageURL);
  // The file keeps the downloaded bytes, not the decoded bitmap.
  EXPECT_EQ(readFile(file), testing::pngBytes(testing::gradient(40, 40)));

  service.reset();
  defaults.setString("signURL", "http://127.0.0.1:1/sign.json");
  SignService& s = start();
  // No settle() comes before this call, so the picture can only have been read from the file.
  ASSERT_NE(s.image(ad), nullptr) << "from disk, at once";
  EXPECT_EQ(pictures->hits("/p.png"), 1);
}

TEST_F(SignPictureTest, PictureCapsAndBadPictures) {
  struct Case {
    const char* path;
    std::string body;
    bool shown;
  };
  const Image small = testing::gradient(8, 8);
  // The picture limit is 2097152 bytes (2 MiB) and is itself allowed; one byte more is refused. A
  // body within the limit must still decode as an acceptable picture.
  const Case cases[] = {
      {"/exact.png", testing::pngPaddedTo(small, 2097152), true},
      {"/over.png", testing::pngPaddedTo(small, 2097153), false},
      {"/page.png", "<html>not a picture</html>", false},
      {"/bomb.png", testing::pngBomb(), false},
      {"/big.jpg", testing::jpegBytes(testing::gradient(1200, 600)), true},
  };
  for (const Case& c : cases) {
    // Makes sure the padding helper hit the limit exactly; for the other paths the first half is
    // true and the size is not looked at.
    ASSERT_EQ(c.path != std::string("/exact.png") || c.body.size() == 2097152u, true);
    pictures->route(c.path, Reply{200, c.body, {}});
    const SignAd ad = entryFor(c.path);
    // Taken after entryFor(), whose new service has already notified for its feed, so only the
    // picture is counted from here.
    const int before = notified;
    service->image(ad);
    settle();
    auto bitmap = service->image(ad);
    EXPECT_EQ(bitmap != nullptr, c.shown) << c.path;
    // A refused picture neither notifies nor leaves a file; observers hear only of one that can be
    // shown.
    EXPECT_EQ(notified, before + (c.shown ? 1 : 0)) << c.path;
    EXPECT_EQ(std::filesystem::exists(dir() / signPictureFileName(*ad.imageURL)), c.shown)
        << c.path;
    if (bitmap) {
      // Large pictures are scaled down when read: the one of 1200 × 600 may not come back with a
      // side above 512.
      EXPECT_LE(std::max(bitmap->widthPx(), bitmap->heightPx()), 512) << c.path;
    }
  }
}

TEST_F(SignPictureTest, TheProgramPictureForTheBuiltInEntry) {
  defaults.setString("signURL", "http://127.0.0.1:1/sign.json");
  SignService& s = start();
  auto bitmap = s.image(SignFeed::builtInAd());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->widthPx(), bitmap->heightPx()) << "square";
  // The same bitmap object comes back, so repeated calls do not decode the resource again.
  EXPECT_EQ(s.image(SignFeed::builtInAd()), bitmap) << "read once";
  SignAd odd = SignFeed::builtInAd();
  // The name has to be that of a picture resource; one containing a path gives null.
  odd.bundledImage = "../defaults";
  EXPECT_EQ(s.image(odd), nullptr);
}

}  // namespace
}  // namespace pg
