/*
 * Checks the sign's layers against exact frames, text, fonts and colours, on a real service driven
 * by virtual time. The usual path is to set the feed address, start the service, settle it, add
 * the overlay to a display, then read the four layers back from that display. The address has to
 * be set before start(), because the first fetch happens there. Nothing moves until the loop is
 * advanced, so a test can look at the state before a download is handed over and again after it.
 */
#include "sign/sign_overlay.h"

#include <gtest/gtest.h>

#include "platform/locale/language.h"
#include "platform/text/font.h"
#include "platform/text/text.h"
#include "sign_service_fixture.h"
#include "testing/pictures/test_pictures.h"

namespace pg {
namespace {

using testing::Reply;

class SignOverlayTest : public testing::SignServiceTest {
 protected:
  // The built-in title is expected in Japanese, so the language is pinned before a test body adds
  // an overlay.
  void SetUp() override { overrideJapanese(true); }
  void TearDown() override { overrideJapanese(false); }

  // The four layers in the order they were added.
  struct Layers {
    std::shared_ptr<Layer> picture;
    std::shared_ptr<TextLayer> title, subtitle, tag;
  };
  // Counts back from the end, so layers already on the display do not matter and a second overlay
  // on the same display would be the one returned. A text layer of another type comes back as
  // null.
  static Layers layersOf(const Display& d) {
    const auto& l = d.content()->sublayers();
    EXPECT_GE(l.size(), 4u);
    const size_t n = l.size();
    return {l[n - 4], std::dynamic_pointer_cast<TextLayer>(l[n - 3]),
            std::dynamic_pointer_cast<TextLayer>(l[n - 2]),
            std::dynamic_pointer_cast<TextLayer>(l[n - 1])};
  }

  // Uses the base fixture's loop, which is constructed before this member and destroyed after it.
  Display display{ScreenInfo{1600, 1000, 1, 0, "test"}, loop};
};

// The aspect arrives as a 32-bit float, so 1.6 is a hair more.
void expectFrame(const Rect& r, double x, double y, double w, double h, const char* what) {
  // 1.6f is about 1.600000024, which over a height of 1000 shifts x by roughly 0.00002, far inside
  // this tolerance.
  EXPECT_NEAR(r.x, x, 1e-3) << what;
  EXPECT_NEAR(r.y, y, 1e-3) << what;
  EXPECT_NEAR(r.width, w, 1e-3) << what;
  EXPECT_NEAR(r.height, h, 1e-3) << what;
}

TEST_F(SignOverlayTest, BuiltInEntryOnASixteenByTenScreen) {
  defaults.setString("signURL", "http://127.0.0.1:1/sign.json");
  SignService& s = start();
  addSignOverlay(display, 1.6f, s);
  const Layers l = layersOf(display);
  // Heights grow upwards: the centre is 0.9 * 1000 = 900, and half of the 78 point picture below
  // it gives 861.
  expectFrame(l.picture->frame(), 608, 861, 78, 78, "picture");
  expectFrame(l.title->frame(), 700, 896, 260, 44, "title");
  expectFrame(l.subtitle->frame(), 700, 867, 260, 24, "subtitle");
  expectFrame(l.tag->frame(), 972, 930, 30, 16, "tag");
  EXPECT_FALSE(l.picture->hidden());
  ASSERT_NE(l.picture->contents(), nullptr) << "the program's own picture";
  EXPECT_EQ(l.picture->contentsGravity(), ContentsGravity::resizeAspectFill);
  EXPECT_TRUE(l.picture->masksToBounds());
  EXPECT_EQ(l.title->string(), "デスクトップ育成ゲーム");
  EXPECT_EQ(l.tag->string(), "PR");
  EXPECT_LE(l.title->fontSize(), 34);
  EXPECT_EQ(l.title->truncation(), TextTruncation::end);
  EXPECT_EQ(l.title->fontName(), "HiraMinProN-W6");
  EXPECT_EQ(l.tag->fontSize(), 11);
  EXPECT_EQ(l.title->foregroundColor(), (Color{0.13, 0.07, 0.03, 1.0}));
  EXPECT_EQ(l.subtitle->foregroundColor().a, 0.9);
}

// A top panel taller than the band above the board lowers it (and the shader's
// board with it) so that the slab stays under the panel.
TEST_F(SignOverlayTest, ATallTopPanelLowersTheBoard) {
  struct Case {
    EdgeInsets panels;
    double centre;
  };
  // With a panel of 100 the limit is 1000 - 100 - 6 = 894, and the slab's half height of 0.056
  // puts the centre at 0.838. A panel of 600 would give 0.338, so the floor of 0.6 applies.
  const Case cases[] = {
      {{}, 0.9},
      {{30, 0, 0, 0}, 0.9},  // the slab's top, 956, is under 964
      {{100, 0, 0, 0}, (1000 - 100 - 6) / 1000.0 - 0.056},
      {{0, 0, 200, 0}, 0.9},  // a bottom panel is far from it
      {{600, 0, 0, 0}, 0.6},  // never lower than this
  };
  for (const Case& c : cases) {
    Display d{ScreenInfo{1600, 1000, 1, 0, "panel", {}, {}, {}, c.panels}, loop};
    EXPECT_NEAR(signCentreHeight(d), c.centre, 1e-9) << c.panels.top;
  }
  Display lowered{ScreenInfo{1600, 1000, 1, 0, "panel", {}, {}, {}, {100, 0, 0, 0}}, loop};
  // The shader text and the layers must agree on the height: 0.838 here, and 838 - 39 for the
  // picture below.
  EXPECT_EQ(signCentreDefine(lowered), "#define SIGN_Y 0.83800\n");
  defaults.setString("signURL", "http://127.0.0.1:1/sign.json");
  addSignOverlay(lowered, 1.6f, start());
  expectFrame(layersOf(lowered).picture->frame(), 608, 838 - 39, 78, 78, "picture");
}

TEST_F(SignOverlayTest, TextMovesLeftWithoutAPictureAndBackWhenItArrives) {
  pictures->route("/p.png", Reply{200, testing::pngBytes(testing::gradient(30, 30)), {}});
  serveFeed(R"({"ads":[{"title":"短い","subtitle":"副題","imageURL":")" + pictures->url("/p.png") +
            R"("}]})");
  SignService& s = start();
  // Delivers the feed only; the picture is still missing when the overlay is added and arrives
  // with the second settle().
  settle();
  addSignOverlay(display, 1.6f, s);
  const Layers l = layersOf(display);
  EXPECT_TRUE(l.picture->hidden()) << "still downloading";
  // The right edge stays at 960 in both layouts: 610 + 350 without a picture, 700 + 260 with one.
  expectFrame(l.title->frame(), 610, 896, 350, 44, "title without picture");
  EXPECT_EQ(l.title->fontSize(), 34) << "a short title keeps the full size";
  EXPECT_EQ(l.tag->string(), "");
  settle();
  EXPECT_FALSE(l.picture->hidden());
  expectFrame(l.title->frame(), 700, 896, 260, 44, "title with picture");
  expectFrame(l.subtitle->frame(), 700, 867, 260, 24, "subtitle with picture");
}

TEST_F(SignOverlayTest, AFortyCharacterJapaneseTitleShrinksUntilItFitsOrTheFloor) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "看";
  // Without an imageURL the title keeps the wide frame, hence the 350 used below.
  serveFeed(R"({"ads":[{"title":")" + forty + R"(","subtitle":"s"}]})");
  SignService& s = start();
  settle();
  addSignOverlay(display, 1.6f, s);
  const Layers l = layersOf(display);
  ASSERT_EQ(l.title->string(), forty);
  const double size = l.title->fontSize();
  EXPECT_LT(size, 34);
  EXPECT_GE(size, 17.5);
  TextStyle style;
  style.fontName = "HiraMinProN-W6";
  style.pointSize = size;
  const double width = measureText(style, forty);
  // Forty full-width letters need about 40 ems: 350 / 40 is under 9 points, so the
  // floor is reached and the layer's ellipsis cuts the rest.
  EXPECT_NEAR(size, 18, 0.51);
  EXPECT_GT(width, 350);
  // One step larger would not have fitted either.
  style.pointSize = size + 0.5;
  EXPECT_GT(measureText(style, forty), 350);

  // Four letters at 34 points need about 136, so the first size tried already fits.
  EXPECT_EQ(fitFontSize("HiraMinProN-W6", "看看看看", 34, 0.5, 18, 350), 34);
  EXPECT_EQ(fitFontSize("No Such Face-W6", forty, 34, 0.5, 18, 350), 34)
      << "a face this machine lacks does not shrink";
}

TEST_F(SignOverlayTest, TwoDisplaysTwoObserversOneNotificationRefreshesBoth) {
  serveFeed(
      R"({"rotateSeconds":10,"ads":[{"title":"一","subtitle":"a"},{"title":"二","subtitle":"b"}]})");
  SignService& s = start();
  settle();
  Display second{ScreenInfo{1280, 800, 2, 0, "second"}, loop};
  SignObservation a(s, addSignOverlay(display, 1.6f, s));
  SignObservation b(s, addSignOverlay(second, 1.6f, s));
  // The fixture's own notification counter is the third observer.
  EXPECT_EQ(s.observerCount(), 3u);
  loop.advance(10);
  EXPECT_EQ(layersOf(display).title->string(), "二");
  EXPECT_EQ(layersOf(second).title->string(), "二");
  EXPECT_EQ(layersOf(second).title->contentsScale(), 2);
  b.stop();
  EXPECT_EQ(s.observerCount(), 2u);
  // The second rotation wraps round to the first entry.
  loop.advance(10);
  EXPECT_EQ(layersOf(display).title->string(), "一");
  EXPECT_EQ(layersOf(second).title->string(), "二") << "no longer refreshed";
  { SignObservation dropped(s, addSignOverlay(second, 1.6f, s)); }
  // Leaving the scope unregistered the observer, as stop() does.
  EXPECT_EQ(s.observerCount(), 2u);
  service.reset();
  a.stop();  // the service is gone: nothing to do, nothing breaks
}

}  // namespace
}  // namespace pg
