/*
 * Checks a headless sway session and the helpers around it: accounts and environment, screenshots,
 * window control, added outputs, pointer clicks, a tray host, and CPU accounting of child
 * processes. The fixture borrows a session from sharedSway(), and tests drive it through swaymsg,
 * started programs and the session's bus, then read results back from the window tree, pictures or
 * D-Bus replies. Since the session is shared between tests, one that leaves it altered calls
 * discardSway() so that the next starts afresh. Effects of other processes arrive late, so they
 * are polled with waitUntil. The CPU test at the end needs no session.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "desktop/harness/cpu_ticks.h"
#include "desktop/wayland/wayland_world.h"
#include "testing/temp_dir.h"

// The harness on its own, without the program: what the wallpaper tests rely on.
namespace pg::testing {
namespace {

namespace fs = std::filesystem;

class SwayHarness : public ::testing::Test {
 protected:
  // A null session means programs are missing and skips the test, while a session that exists but
  // did not come up is a failure. Either one ends SetUp early, and googletest then does not run
  // the test body.
  void SetUp() override {
    session = sharedSway();
    if (!session)
      GTEST_SKIP() << "missing " << SwaySession::missingPrograms()
                   << " (scripts/setup.sh installs them)";
    ASSERT_TRUE(session->ok()) << session->error();
  }

  // Returns before the window exists, so callers poll findWindow with the same app id. The cat
  // waits for input and so keeps the terminal open; resetting the returned handle is how the tests
  // close it.
  std::unique_ptr<Child> startFoot(const std::string& appId) {
    // A command of its own: the test account's login shell is nologin.
    return session->start({"foot", "--app-id=" + appId, "--", "sh", "-c", "exec cat"}, {},
                          (session->home().parent_path() / "foot.log").string());
  }

  SwaySession* session = nullptr;
};

TEST_F(SwayHarness, RunsAsItsOwnAccountWithoutX) {
  // Even with an X display in the test's environment, the session's programs see none.
  setenv("DISPLAY", ":99", 1);
  // ${DISPLAY-none} prints "none" only if the variable is unset; one that is set but empty would
  // give a blank line and fail the comparison.
  const Finished f = session->run(
      {"sh", "-c", "id -u; echo ${DISPLAY-none}; echo $WAYLAND_DISPLAY; echo $HOME; pwd"});
  unsetenv("DISPLAY");
  ASSERT_EQ(f.status, 0) << f.err;
  // Accounts are switched only when the test runs as root; otherwise the session runs under the
  // test's own uid.
  const uid_t expected = geteuid() == 0 ? session->user()->uid : geteuid();
  EXPECT_EQ(f.out, std::to_string(expected) + "\nnone\n" + session->waylandDisplay() + "\n" +
                       session->home().string() + "\n" + session->home().string() + "\n");
  if (geteuid() == 0) {
    EXPECT_NE(expected, 0u);
  }

  struct stat st {};
  ASSERT_EQ(stat(session->runtimeDir().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions to
  // compare.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, expected);
  // Its bus is its own and the test reaches it too.
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session->busAddress()),
                                                      QStringLiteral("harness-own"));
  ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
  EXPECT_NE(session->busAddress().find(session->runtimeDir().string()), std::string::npos);
}

TEST_F(SwayHarness, AProgramTheAccountCannotReadRunsFromACopy) {
  if (geteuid() != 0) GTEST_SKIP() << "only root switches accounts";
  TempDir hidden;  // 0700, root's
  const fs::path program = hidden / "probe";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before it is run.
  std::ofstream(program) << "#!/bin/sh\necho ran\n";
  fs::permissions(program, fs::perms::owner_all);
  EXPECT_NE(session->run({program.string()}).status, 0) << "the account should not reach it";
  const fs::path copy = session->installProgram(program);
  EXPECT_NE(copy, program);
  const Finished f = session->run({copy.string()});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out, "ran\n");
}

TEST_F(SwayHarness, GrimFootFullscreenAndNewOutputs) {
  const auto outputs = session->outputs();
  ASSERT_EQ(outputs.size(), 1u) << session->lastError();
  EXPECT_EQ(outputs[0].name, "HEADLESS-1");
  EXPECT_EQ(outputs[0].width, 1280);
  EXPECT_EQ(outputs[0].height, 800);

  // Nothing on it: one plain colour.
  const auto bare = shoot(*session, "HEADLESS-1", "harness-bare");
  ASSERT_TRUE(bare) << session->lastError();
  EXPECT_EQ(bare->width, 1280);
  EXPECT_EQ(bare->height, 800);
  // Also the reference for the fullscreen check below: with a bare green mean of 50, the covered
  // picture must come out under 40.
  const PictureStats plain = measure(*bare);
  EXPECT_LT(plain.spread, 1) << describe(plain);
  EXPECT_FALSE(looksLikeAurora(plain)) << describe(plain);

  auto foot = startFoot("pg-harness-foot");
  ASSERT_TRUE(waitUntil([&] { return findWindow(*session, "pg-harness-foot").has_value(); }, 20))
      << "foot never mapped a window";
  Finished f = session->swaymsg({"[app_id=pg-harness-foot]", "fullscreen", "enable"});
  ASSERT_EQ(f.status, 0) << f.err << f.out;
  // The size is checked along with the flag, so the picture is not taken before the window's
  // rectangle matches the whole 1280x800 output.
  ASSERT_TRUE(waitUntil([&] {
    const auto w = findWindow(*session, "pg-harness-foot");
    return w && w->fullscreen && w->rect.width == 1280 && w->rect.height == 800;
  }));
  // Foot's near-black fills the output, different from the bare grey.
  std::optional<Image> covered;
  ASSERT_TRUE(waitUntil([&] {
    covered = shoot(*session, "HEADLESS-1", "harness-fullscreen");
    return covered && measure(*covered).g < plain.g - 10;
  })) << describe(measure(*covered));
  // Dropping the handle ends foot, but its window leaves sway's tree a little later, hence the
  // wait.
  foot.reset();
  ASSERT_TRUE(waitUntil([&] { return !findWindow(*session, "pg-harness-foot"); }));

  // A second output, of the size the configuration gives the later ones.
  const std::string added = session->createOutput();
  ASSERT_FALSE(added.empty()) << session->lastError();
  // Called before the remaining assertions, so a failing one cannot leave the two-output session
  // to the next test. The session pointer stays in use until the end of this test.
  discardSway();  // the next test gets one output again
  EXPECT_NE(added, "HEADLESS-1");
  const auto now = session->outputs();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[1].name, added);
  EXPECT_EQ(now[1].width, 1024);
  EXPECT_EQ(now[1].height, 600);
  const auto second = shoot(*session, added, "harness-added");
  ASSERT_TRUE(second) << session->lastError();
  EXPECT_EQ(second->width, 1024);
  EXPECT_EQ(second->height, 600);
}

TEST_F(SwayHarness, ItsPointerJoinsTheSeatAndClicks) {
  // No input devices at the start: clients have no pointer to be clicked with.
  auto pointers = [&] {
    // Parsing with exceptions off turns bad output into a discarded value, which is not an array,
    // so a failed query counts as 0 pointers. That is why the checks after each click ask for
    // exactly 1.
    const nlohmann::json seats =
        nlohmann::json::parse(session->swaymsg({"-t", "get_seats", "--raw"}).out, nullptr, false);
    int n = 0;
    if (seats.is_array())
      for (const auto& seat : seats)
        for (const auto& device : seat.value("devices", nlohmann::json::array()))
          n += device.value("type", "") == "pointer";
    return n;
  };
  ASSERT_EQ(pointers(), 0);
  auto foot = startFoot("pg-harness-click");
  ASSERT_TRUE(waitUntil([&] { return findWindow(*session, "pg-harness-click").has_value(); }, 20));
  ASSERT_TRUE(session->click(640, 400, 0x110)) << session->lastError();
  EXPECT_EQ(pointers(), 1);
  // Again with the same device.
  ASSERT_TRUE(session->click(10, 10, 0x111)) << session->lastError();
  EXPECT_EQ(pointers(), 1);
  foot.reset();
  discardSway();  // the next test starts without a pointer
}

TEST_F(SwayHarness, StopEndsTheCompositor) {
  ASSERT_TRUE(session->running());
  session->stop();
  EXPECT_FALSE(session->running());
  EXPECT_NE(session->swaymsg({"-t", "get_outputs"}).status, 0);
  EXPECT_TRUE(session->screenshot(fs::path(PG_BINARY_DIR) / "harness-none.png").empty());
  // A stopped session is of no use to later tests, so it must not be handed out again.
  discardSway();
}

TEST_F(SwayHarness, WaybarHostsAStatusNotifierWatcher) {
  if (!haveProgram("waybar")) GTEST_SKIP() << "waybar is not installed (scripts/setup.sh)";
  const fs::path config = session->home() / "config" / "harness-waybar.json";
  std::ofstream(config) << R"({"layer": "top", "height": 28, "modules-right": ["tray"]})";
  session->giveToUser(config);
  auto bar = session->start({"waybar", "--config", config.string()}, {},
                            (session->home().parent_path() / "waybar.log").string());
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session->busAddress()),
                                                      QStringLiteral("harness-waybar"));
  const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
  // The bar claims the watcher name some time after it starts; asking for the property earlier
  // would only bring an error reply.
  ASSERT_TRUE(waitUntil([&] { return bus.interface()->isServiceRegistered(watcher).value(); }, 30));
  // Its own host registers with it just after.
  QDBusMessage get = QDBusMessage::createMethodCall(
      watcher, QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get.setArguments({watcher, QStringLiteral("IsStatusNotifierHostRegistered")});
  QDBusMessage reply;
  // Properties.Get wraps its result in a variant, so the boolean is unpacked twice. An error reply
  // counts as not yet registered and is asked for again.
  EXPECT_TRUE(waitUntil([&] {
    reply = bus.call(get);
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
  })) << reply.errorMessage().toStdString();
  // The bar takes its strip at the top of the output.
  EXPECT_TRUE(waitUntil([&] {
    // Row 10 lies within the 28-pixel bar and row 400 far below it, in the same column. On a bare
    // output both have the same colour, so a difference in any channel means the bar is drawn.
    const auto now = shoot(*session, "HEADLESS-1", "harness-waybar");
    if (!now) return false;
    const uint8_t* top = now->pixel(640, 10);
    const uint8_t* below = now->pixel(640, 400);
    return top[0] != below[0] || top[1] != below[1] || top[2] != below[2];
  })) << "no bar drawn at the top";
}

TEST(CpuTicks, CountsEveryThreadAndNothingOnceGone) {
  ensureQtApp();
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  // The work on a second thread while the first one waits for it.
  Child busy(Child::Options{{"python3", "-c",
                             "import threading\n"
                             "def spin():\n"
                             "  while True: pass\n"
                             "t = threading.Thread(target=spin)\n"
                             "t.start()\n"
                             "t.join()\n"},
                            {},
                            false,
                            false,
                            ""});
  Child idle(Child::Options{{"sleep", "600"}, {}, false, false, ""});
  ASSERT_TRUE(cpuTicks(busy.pid()).has_value());
  const uint64_t idleBefore = cpuTicks(idle.pid()).value_or(99);
  const uint64_t idleSched = ranOrWaitedNanos(idle.pid()).value_or(0);
  const uint64_t busySched = ranOrWaitedNanos(busy.pid()).value_or(0);
  // The main thread only sits in join(), so reaching 20 ticks requires the spinning thread's time
  // to be included.
  EXPECT_TRUE(waitUntil([&] { return cpuTicks(busy.pid()).value_or(0) >= 20; }, 30))
      << cpuTicks(busy.pid()).value_or(0) << " ticks";
  EXPECT_LE(cpuTicks(idle.pid()).value_or(99), idleBefore + 1);
  // Running (or waiting to run) shows in the scheduler's count; sleeping does not.
  EXPECT_GE(ranOrWaitedNanos(busy.pid()).value_or(0), busySched + 100'000'000);
  // The fallbacks make a missing reading fail: the largest value breaks this upper bound, as 0
  // breaks the lower bound above. The limits are in nanoseconds: at least 100 ms more for the busy
  // child, under 20 ms more for the sleeping one.
  EXPECT_LT(ranOrWaitedNanos(idle.pid()).value_or(~0ull), idleSched + 20'000'000);
  // Kept from before stop(), because the last two checks ask about the process after it has ended.
  const pid_t gone = busy.pid();
  busy.stop();
  EXPECT_FALSE(cpuTicks(gone).has_value());
  EXPECT_FALSE(ranOrWaitedNanos(gone).has_value());
}

}  // namespace
}  // namespace pg::testing
