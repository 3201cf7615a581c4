/*
 * Checks that the icon store and the symbols used by modes and menu match in both directions, and
 * that rendered icons have a visible shape in the requested colour. The drawing tests count pixels
 * by alpha and colour instead of comparing with reference pictures, so artwork can change without
 * breaking them. Tray icons and missing or damaged files are covered as well, including what gets
 * logged.
 */
#include "desktop/icon_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "app/menu_model.h"
#include "app/mode.h"
#include "qt_app.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

const std::filesystem::path kIcons = std::filesystem::path(PG_SOURCE_DIR) / "resources" / "icons";

// Walks submenus recursively. Items without a symbol are skipped, and the set merges symbols used
// more than once.
void collect(const std::vector<MenuItem>& items, std::set<std::string>& out) {
  for (const MenuItem& item : items) {
    if (!item.symbol.empty()) out.insert(item.symbol);
    collect(item.submenu, out);
  }
}

// Every symbol name the program shows: the modes' and the menu's.
std::set<std::string> symbolsInUse() {
  std::set<std::string> out;
  for (Mode m : modes::allCases()) out.insert(std::string(modes::symbol(m)));
  MenuModel menu(true, "0.0.0");
  collect(menu.items(), out);
  return out;
}

// Pixels with alpha from 1 to 200, mainly soft edges, fall in neither count, so the two need not
// add up to the area.
struct Coverage {
  int opaque = 0;
  int clear = 0;
};

Coverage coverage(const QImage& image) {
  Coverage c;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int a = qAlpha(image.pixel(x, y));
      if (a > 200) ++c.opaque;
      if (a == 0) ++c.clear;
    }
  return c;
}

class IconStoreTest : public ::testing::Test {
 protected:
  // Rendering needs a Qt application. This runs after `icons` is constructed but before the test
  // body draws anything.
  void SetUp() override { testing::offscreenApp(); }
  // The copies compiled into the program, not the source folder.
  IconStore icons;
};

TEST_F(IconStoreTest, EverySymbolInUseHasARecognisableIcon) {
  // A path starting with ":/" lies in Qt's compiled-in resources.
  EXPECT_TRUE(icons.path("photo").startsWith(QStringLiteral(":/")))
      << icons.path("photo").toStdString();
  const std::set<std::string> symbols = symbolsInUse();
  // The fifteen modes and the seven menu-only symbols, less the modes' repeats.
  EXPECT_EQ(symbols.size(), 22u);
  for (const std::string& s : symbols) {
    ASSERT_TRUE(icons.has(s)) << s;
    for (int px : {16, 22}) {
      const QImage image = icons.render(s, px, Qt::black);
      ASSERT_FALSE(image.isNull()) << s;
      const Coverage c = coverage(image);
      // At 16 px the area is 256, so more than 21 opaque and 51 clear pixels are needed; at 22 px
      // it is 484, with limits of 40 and 96.
      const int area = px * px;
      // A shape, not a blank square and not a filled one.
      EXPECT_GT(c.opaque, area / 12) << s << " at " << px << " px";
      EXPECT_GT(c.clear, area / 5) << s << " at " << px << " px";
    }
  }
}

// The reverse of the test above: a file in the folder that no mode or menu item names fails.
TEST_F(IconStoreTest, NoIconWithoutAUse) {
  const std::set<std::string> symbols = symbolsInUse();
  for (const auto& entry : std::filesystem::directory_iterator(kIcons)) {
    const std::string name = entry.path().filename().string();
    ASSERT_EQ(entry.path().extension(), ".svg") << name;
    // stem() drops just the last extension, so "drop.fill.svg" gives the symbol "drop.fill".
    EXPECT_TRUE(symbols.count(entry.path().stem().string())) << name << " is used nowhere";
    // And every file of the folder went into the program.
    EXPECT_TRUE(icons.has(entry.path().stem().string())) << name << " is not compiled in";
  }
}

TEST_F(IconStoreTest, TintsEveryPixelInTheColourAsked) {
  const QImage image = icons.render("drop.fill", 22, QColor(200, 30, 10));
  int coloured = 0;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 22; ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      // Partly transparent edge pixels are left out, because their colour can be rounded when
      // alpha is multiplied in and divided out again.
      if (c.alpha() < 255) continue;
      ++coloured;
      EXPECT_EQ(c.red(), 200);
      EXPECT_EQ(c.green(), 30);
      EXPECT_EQ(c.blue(), 10);
    }
  // Without a minimum, an image with no opaque pixel would pass the loop unchecked.
  EXPECT_GT(coloured, 40);
}

TEST_F(IconStoreTest, TrayIconIsLightWithADarkRim) {
  const QImage image = icons.render("photo", 22, QColor(245, 245, 245), /*rim=*/true);
  int light = 0, dark = 0;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 22; ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      // Faint pixels are ignored; among the rest, light ones belong to the glyph and dark ones to
      // the rim, and both must be present.
      if (c.alpha() < 200) continue;
      if (c.lightness() > 200) ++light;
      if (c.lightness() < 60) ++dark;
    }
  EXPECT_GT(light, 20);
  EXPECT_GT(dark, 20);
}

// Fully opaque pixels of `image`: how many, and how many are `color` (±2).
std::pair<int, int> opaqueAndMatching(const QImage& image, const QColor& color) {
  int opaque = 0, matching = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      if (c.alpha() < 255) continue;
      ++opaque;
      if (std::abs(c.red() - color.red()) <= 2 && std::abs(c.green() - color.green()) <= 2 &&
          std::abs(c.blue() - color.blue()) <= 2)
        ++matching;
    }
  return {opaque, matching};
}

TEST_F(IconStoreTest, TrayIconIsInTheColourAskedAndNeverMissing) {
  struct Case {
    const char* symbol;
    QColor color;
  };
  // A dark panel's light text, a light panel's dark text; a symbol that does not exist.
  const Case cases[] = {{"photo", QColor(240, 240, 240)},
                        {"photo", QColor(30, 30, 30)},
                        {"no.such.symbol", QColor(240, 240, 240)},
                        {"", QColor(20, 20, 20)}};
  testing::LogCapture logs;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + c.color.name().toStdString());
    const QIcon icon = icons.trayIcon(c.symbol, c.color);
    // An unknown symbol must still give a drawable icon, so the tray entry does not become
    // invisible.
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(22, 22).toImage();
    ASSERT_EQ(image.width(), 22);
    const auto [opaque, matching] = opaqueAndMatching(image, c.color);
    // The glyph in the colour; the rest of the opaque pixels are its edge over the rim.
    EXPECT_GT(matching, 22 * 22 / 20) << opaque;
    // At least a third of the opaque pixels must have the colour: with 90 opaque, 30 are enough.
    // The check above it asks for more than 484 / 20 = 24 in any case.
    EXPECT_GE(matching * 3, opaque) << opaque;
  }
  EXPECT_TRUE(logs.contains("no.such.symbol"));
}

// The mark is drawn through a static function, so it depends on no store and no icon file.
TEST_F(IconStoreTest, FallbackMarkIsAShape) {
  for (int px : {16, 22, 64}) {
    const Coverage c = coverage(IconStore::fallbackMark(px, Qt::black));
    EXPECT_GT(c.opaque, px * px / 12) << px;
    EXPECT_GT(c.clear, px * px / 8) << px;
  }
}

TEST_F(IconStoreTest, MissingOrBrokenIconIsNullAndLoggedOnce) {
  testing::TempDir dir;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // store reads it.
  std::ofstream(dir / "broken.svg") << "<svg this is not";
  IconStore store(QString::fromStdString(dir.path().string()));
  testing::LogCapture logs;
  EXPECT_TRUE(store.render("nothing.here", 22, Qt::black).isNull());
  EXPECT_TRUE(store.render("nothing.here", 16, Qt::black).isNull());
  EXPECT_TRUE(store.icon("broken", Qt::black).isNull());
  EXPECT_TRUE(store.render("", 22, Qt::black).isNull());
  // Four requests but three names: the second size of "nothing.here" must not log again.
  EXPECT_EQ(logs.lines().size(), 3u);
  EXPECT_TRUE(logs.contains("nothing.here"));
  EXPECT_TRUE(logs.contains("broken"));
}

}  // namespace
}  // namespace pg
