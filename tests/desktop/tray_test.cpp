#include "desktop/tray.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <map>
#include <optional>

#include "app/menu_model.h"
#include "qt_app.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.refresh({Mode::aurora, false, nullptr, nullptr});
    tray.setMenu(&model);
  }

  // Every entry of `menu` agrees with `items`, recursively.
  void expectMirrors(const QMenu* menu, const std::vector<MenuItem>& items) {
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(size_t(actions.size()), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      const MenuItem& item = items[i];
      const QAction* a = actions[int(i)];
      SCOPED_TRACE(item.title + " #" + std::to_string(item.id));
      EXPECT_EQ(a, tray.action(item.id));
      EXPECT_EQ(a->isSeparator(), item.separator);
      EXPECT_EQ(a->isVisible(), !item.hidden);
      if (item.separator) continue;
      EXPECT_EQ(a->text().toStdString(), item.title);
      // Qt reports hidden entries as disabled.
      if (!item.hidden) {
        EXPECT_EQ(a->isEnabled(), item.enabled);
      }
      EXPECT_EQ(a->isChecked(), item.checked);
      EXPECT_EQ(a->icon().isNull(), item.symbol.empty());
      EXPECT_EQ(a->menu() != nullptr, !item.submenu.empty());
      if (a->menu()) expectMirrors(a->menu(), item.submenu);
    }
  }

  // Before the tray: its menu needs the application.
  testing::OffscreenApp app;
  MenuModel model{true, "1.2.3"};
  IconStore icons;
  Tray tray{icons};
};

TEST_F(TrayTest, MirrorsTheModel) {
  expectMirrors(tray.menu(), model.items());
  const MenuItem* aurora = model.findByPayload("aurora");
  ASSERT_NE(aurora, nullptr);
  EXPECT_TRUE(tray.action(aurora->id)->isChecked());
}

TEST_F(TrayTest, FollowsRefreshes) {
  ASSERT_TRUE(model.refresh({Mode::mushroom, true, nullptr, nullptr}));
  tray.sync();
  expectMirrors(tray.menu(), model.items());
  const MenuItem* mist = model.findTag(MenuTag::mist);
  ASSERT_NE(mist, nullptr);
  EXPECT_TRUE(tray.action(mist->id)->isVisible());
  EXPECT_TRUE(tray.action(model.findTag(MenuTag::openAtLogin)->id)->isChecked());
}

TEST_F(TrayTest, ChoosingAnEntryTriggersTheModelAndKeepsItsChecks) {
  std::vector<int> chosen;
  model.onAction = [&](const MenuItem& item) { chosen.push_back(item.id); };
  const MenuItem* aurora = model.findByPayload("aurora");
  const MenuItem* stars = model.findByPayload("stars");
  // Qt would flip both check marks on its own; the model has not changed.
  tray.action(aurora->id)->trigger();
  tray.action(stars->id)->trigger();
  EXPECT_EQ(chosen, (std::vector<int>{aurora->id, stars->id}));
  EXPECT_TRUE(tray.action(aurora->id)->isChecked());
  EXPECT_FALSE(tray.action(stars->id)->isChecked());
}

// The current scene carries the style's own mark, exclusive of the others, in
// every style Qt has here: the row of the checked scene differs from an unchecked
// one in the mark's column, and the scenes' icons stay out of that column.
TEST_F(TrayTest, TheCurrentSceneIsMarkedInEveryStyle) {
  const QAction* aurora = tray.action(model.findByPayload("aurora")->id);
  const QAction* stars = tray.action(model.findByPayload("stars")->id);
  ASSERT_NE(aurora->actionGroup(), nullptr);
  EXPECT_EQ(aurora->actionGroup(), stars->actionGroup());
  EXPECT_TRUE(aurora->actionGroup()->isExclusive());
  EXPECT_FALSE(aurora->isIconVisibleInMenu());
  const QStringList styles = QStyleFactory::keys();
  ASSERT_FALSE(styles.isEmpty());
  for (const QString& name : styles) {
    SCOPED_TRACE(name.toStdString());
    std::unique_ptr<QStyle> style(QStyleFactory::create(name));
    ASSERT_NE(style, nullptr);
    QMenu* menu = tray.menu();
    menu->setStyle(style.get());
    menu->adjustSize();
    const QImage shot = menu->grab().toImage();
    const QRect on = menu->actionGeometry(const_cast<QAction*>(aurora));
    const QRect off = menu->actionGeometry(const_cast<QAction*>(stars));
    ASSERT_EQ(on.height(), off.height());
    // The mark's column: from the row's left edge to where its text could start.
    int differing = 0;
    for (int y = 0; y < on.height(); ++y)
      for (int x = on.left(); x < on.left() + std::min(on.width(), 2 * on.height()); ++x)
        if (shot.pixel(x, on.top() + y) != shot.pixel(x, off.top() + y)) ++differing;
    EXPECT_GT(differing, 6) << "no mark tells the current scene from the others";
    menu->setStyle(nullptr);
  }
}

TEST_F(TrayTest, HiddenEntriesCannotBeChosen) {
  int calls = 0;
  model.onAction = [&](const MenuItem&) { ++calls; };
  const MenuItem* harvest = model.findTag(MenuTag::harvest);
  ASSERT_TRUE(harvest->hidden);  // not in the mushroom mode
  tray.action(harvest->id)->trigger();
  EXPECT_EQ(calls, 0);
}

TEST_F(TrayTest, OpeningTheMenuAsksForAFreshModelFirst) {
  int opened = 0;
  tray.menuWillOpen = [&] {
    ++opened;
    model.refresh({Mode::bamboo, false, nullptr, nullptr});
  };
  emit tray.menu()->aboutToShow();
  EXPECT_EQ(opened, 1);
  expectMirrors(tray.menu(), model.items());
  EXPECT_TRUE(tray.action(model.findByPayload("bamboo")->id)->isChecked());
}

TEST_F(TrayTest, StatusIconIsTheModeSymbol) {
  tray.setIcon("moon.stars.fill", "Starry sky");
  EXPECT_EQ(tray.symbol(), "moon.stars.fill");
  EXPECT_FALSE(tray.icon().icon().isNull());
  EXPECT_EQ(tray.icon().toolTip().toStdString(), "Starry sky");
  const QImage stars = tray.icon().icon().pixmap(22, 22).toImage();
  testing::LogCapture logs;
  // A symbol that cannot be drawn still leaves an icon (or there would be no menu):
  // the built-in mark, not the previous mode's symbol.
  tray.setIcon("no.such.symbol", "x");
  EXPECT_EQ(tray.symbol(), "no.such.symbol");
  ASSERT_FALSE(tray.icon().icon().isNull());
  const QImage fallback = tray.icon().icon().pixmap(22, 22).toImage();
  EXPECT_EQ(fallback.convertToFormat(QImage::Format_ARGB32_Premultiplied),
            IconStore::fallbackMark(22, tray.trayColor()));
  EXPECT_NE(fallback.convertToFormat(stars.format()), stars);
  EXPECT_TRUE(logs.contains("no.such.symbol"));
}

// The commonest colour of the opaque pixels of the icon: its glyph (the rest is
// the glyph's edge over its rim).
std::optional<QColor> solidColor(const QIcon& icon) {
  const QImage image = icon.pixmap(22, 22).toImage();
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) == 255) ++counts[image.pixel(x, y)];
  if (counts.empty()) return std::nullopt;
  const auto best = std::max_element(counts.begin(), counts.end(),
                                     [](auto& a, auto& b) { return a.second < b.second; });
  return QColor::fromRgba(best->first);
}

TEST_F(TrayTest, StatusIconFollowsThePaletteTextColour) {
  const QPalette before = QApplication::palette();
  tray.setIcon("photo", "Photo");
  ASSERT_EQ(solidColor(tray.icon().icon()), before.color(QPalette::WindowText));
  // A dark look, then a light one: the icon is drawn again in the new text colour.
  for (const QColor& text : {QColor(236, 236, 236), QColor(20, 24, 28)}) {
    SCOPED_TRACE(text.name().toStdString());
    QPalette palette = before;
    palette.setColor(QPalette::WindowText, text);
    QApplication::setPalette(palette);
    EXPECT_EQ(tray.trayColor(), text);
    EXPECT_EQ(solidColor(tray.icon().icon()), text);
  }
  QApplication::setPalette(before);
  EXPECT_EQ(solidColor(tray.icon().icon()), before.color(QPalette::WindowText));
}

}  // namespace
}  // namespace pg
