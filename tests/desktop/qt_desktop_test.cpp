#include "desktop/qt_desktop.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <thread>

#include "desktop/qt_run_loop.h"
#include "desktop/x11/x11_desktop.h"
#include "platform/environment/environment.h"
#include "platform/thread/thread_checker.h"
#include "qt_app.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

const std::filesystem::path kIcons = std::filesystem::path(PG_SOURCE_DIR) / "resources" / "icons";

// The desktop on Qt's offscreen platform with the X11 backend: no X11, no buses.
class QtDesktopOffscreen : public ::testing::Test {
 protected:
  QtDesktop::Options options() {
    QtDesktop::Options o;
    o.icons = kIcons;
    o.systemBus = QDBusConnection(QStringLiteral("no-system"));
    o.sessionBus = QDBusConnection(QStringLiteral("no-session"));
    o.power.powerSupplies = supplies.path();
    return o;
  }
  testing::OffscreenApp app;
  QtRunLoop loop;
  testing::TempDir supplies;
};

TEST_F(QtDesktopOffscreen, WithoutX11ItSaysSoAndMakesNoWindows) {
  testing::LogCapture logs;
  QtDesktop desktop(loop, std::make_unique<X11Desktop>(), options());
  EXPECT_TRUE(logs.contains("not an X11 session"));
  EXPECT_TRUE(desktop.isOnAC());  // empty supply folder

  const std::vector<ScreenInfo> screens = desktop.screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_GT(screens[0].width, 0);
  EXPECT_GE(screens[0].menuBarHeight, 22);  // at least a tray icon's height

  auto display = std::make_shared<Display>(screens[0], loop);
  std::unique_ptr<DisplayWindow> window = desktop.makeWindow(display);
  window->show();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->isOccluded());
  window->hide();
}

// Monitors blanked by DPMS alone (no screensaver said anything) count as asleep,
// looked at whenever the controller applies its state.
TEST_F(QtDesktopOffscreen, MonitorsDarkThroughDpmsCountAsAsleep) {
  std::optional<MonitorPower> level = MonitorPower::on;
  X11Desktop::Options x11;
  x11.monitorPower = [&] { return level; };
  QtDesktop desktop(loop, std::make_unique<X11Desktop>(x11), options());
  std::vector<std::string> heard;
  DesktopHandlers h;
  h.screensDidSleep = [&] { heard.push_back("sleep"); };
  h.screensDidWake = [&] { heard.push_back("wake"); };
  desktop.setHandlers(h);

  struct Step {
    std::optional<MonitorPower> level;
    bool awake;
    std::vector<std::string> heard;
  };
  const Step steps[] = {
      {MonitorPower::on, true, {}},
      {MonitorPower::off, false, {"sleep"}},
      {MonitorPower::off, false, {}},  // no news, nothing said
      {MonitorPower::on, true, {"wake"}},
      {MonitorPower::suspend, false, {"sleep"}},
      {MonitorPower::standby, false, {}},
      {std::nullopt, true, {"wake"}},  // DPMS switched off or missing: awake
  };
  for (const Step& step : steps) {
    heard.clear();
    level = step.level;
    desktop.willApplyState();
    EXPECT_EQ(desktop.session().screensAwake(), step.awake);
    EXPECT_EQ(heard, step.heard);
  }
}

// The shell and its windows belong to the main thread; a call from the render thread
// (or any other) stops the program before it can race.
TEST_F(QtDesktopOffscreen, AMainThreadMethodCalledFromAnotherThreadFails) {
  if (!PG_THREAD_CHECKS_ON) GTEST_SKIP() << "thread checks are compiled out in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QtDesktop desktop(loop, std::make_unique<X11Desktop>(), options());
  auto display = std::make_shared<Display>(desktop.screens().at(0), loop);
  std::unique_ptr<DisplayWindow> window = desktop.makeWindow(display);
  EXPECT_DEATH(std::thread([&] { desktop.setFrameBudget(0.5); }).join(),
               "QtDesktop::setFrameBudget.* called on thread [0-9a-f]+, but it belongs to thread");
  EXPECT_DEATH(std::thread([&] { window->requestRedraw(); }).join(),
               "WallpaperWindow::requestRedraw.* called on thread [0-9a-f]+, but it belongs to");
}

TEST(MonitorPower, WithoutAnXServerNothingIsKnown) {
  EXPECT_EQ(readMonitorPower(nullptr), std::nullopt);
  EXPECT_FALSE(monitorsAsleep(std::nullopt));
}

TEST_F(QtDesktopOffscreen, PromptAnswersOnceWithTheButtonsIndex) {
  QtDesktop desktop(loop, std::make_unique<X11Desktop>(), options());
  std::vector<int> answers;
  Prompt prompt{"Question?", "What it means.", {"Not Now", "Open at Login"}};
  prompt.defaultButton = 1;

  desktop.showPrompt(prompt, [&](int i) { answers.push_back(i); });
  ASSERT_EQ(desktop.prompts().size(), 1u);
  QMessageBox* box = desktop.prompts()[0];
  EXPECT_FALSE(box->isModal());
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  // The question is the main text, not only the title bar's.
  EXPECT_EQ(box->text(), "Question?");
  EXPECT_EQ(box->informativeText(), "What it means.");
  EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  ASSERT_EQ(box->buttons().size(), 2);
  EXPECT_EQ(box->defaultButton()->text(), "Open at Login");
  EXPECT_EQ(box->escapeButton()->text(), "Not Now");
  box->defaultButton()->click();
  EXPECT_EQ(answers, std::vector<int>{1});
  // The first button by default, and where the one named does not exist.
  for (size_t index : {size_t(0), size_t(7)}) {
    Prompt other = prompt;
    other.defaultButton = index;
    desktop.showPrompt(other, [](int) {});
    EXPECT_EQ(desktop.prompts().back()->defaultButton()->text(), "Not Now") << index;
    desktop.prompts().back()->done(0);
  }

  // Closing it any other way counts as the leftmost button, once.
  desktop.showPrompt(prompt, [&](int i) { answers.push_back(i); });
  box = desktop.prompts().back();
  box->reject();
  box->reject();
  EXPECT_EQ(answers, (std::vector<int>{1, 0}));

  // A prompt still open when the desktop goes is never answered.
  {
    QtDesktop other(loop, std::make_unique<X11Desktop>(), options());
    other.showPrompt(prompt, [&](int i) { answers.push_back(i); });
  }
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(QtDesktopOffscreen, RefusesWhatIsNotAWebAddress) {
  QtDesktop desktop(loop, std::make_unique<X11Desktop>(), options());
  testing::LogCapture logs;
  desktop.openURL("no scheme here");
  desktop.openURL("");
  EXPECT_EQ(logs.lines().size(), 2u);
  EXPECT_TRUE(logs.contains("not a web address"));
}

// What the program read at start, handed in: nothing it reads later changes it.
TEST_F(QtDesktopOffscreen, AnswersFromTheEnvironmentItWasGiven) {
  QtDesktop::Options o = options();
  o.environment = Environment(Environment::Variables{{"ORRAVANE_MAIN_ONLY", ""}});
  QtDesktop desktop(loop, std::make_unique<X11Desktop>(), std::move(o));
  EXPECT_EQ(desktop.environment("ORRAVANE_MAIN_ONLY"), std::optional<std::string>(""));
  EXPECT_EQ(desktop.environment("PELLORY_GARDEN_DAMAGE"), std::nullopt);
}

}  // namespace
}  // namespace pg
