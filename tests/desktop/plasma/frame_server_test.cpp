#include "desktop/plasma/frame_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <functional>

// The program's end of the channel with a plugin played by the test over the
// real socket: what the plugin reports reaches the backend, buffers of its size
// go back with their descriptors, and a plugin that sends nonsense is dropped.
namespace pg::plasma {
namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test_desktop_plasma";
  static char* argv[] = {name, nullptr};
  static auto* a = new QCoreApplication(argc, argv);
  return *a;
}

class FrameServerTest : public ::testing::Test, public FrameServer::Observer {
 protected:
  void SetUp() override {
    app();
    dir = std::filesystem::temp_directory_path() / ("pg-frames-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    std::string why;
    path = socketPath(dir.c_str(), why);
    server = std::make_unique<FrameServer>(path, *this);
    ASSERT_TRUE(server->listening());
    plugin = connectTo(path, why);
    ASSERT_TRUE(plugin) << why;
  }
  void TearDown() override {
    server.reset();
    std::filesystem::remove_all(dir);
  }
  void pluginsChanged() override { changes++; }
  void pluginReleased(PluginLink*) override { releases++; }

  // Runs the event loop until `done` (events only: nothing here waits on a clock).
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return false;
  }
  void send(const Message& m) { ASSERT_TRUE(sendMessage(plugin.get(), m)); }

  std::filesystem::path dir;
  std::string path;
  std::unique_ptr<FrameServer> server;
  Fd plugin;
  int changes = 0, releases = 0;
};

Message state(const char* screen, int w, int h, uint32_t scale120, bool shown) {
  Message m = makeMessage(Kind::kState);
  setScreenName(m, screen);
  m.width = w;
  m.height = h;
  m.scale120 = scale120;
  m.shown = shown;
  return m;
}

TEST_F(FrameServerTest, WhatThePluginReportsComesThroughAndBuffersOfItsSizeGoBack) {
  send(state("Virtual-1", 1280, 800, 180, true));
  ASSERT_TRUE(until([&] { return changes > 0; }));
  ASSERT_EQ(server->links().size(), 1u);
  PluginLink& link = *server->links()[0];
  ASSERT_TRUE(link.info());
  EXPECT_EQ(link.info()->screen, "Virtual-1");
  EXPECT_EQ(link.info()->pixelWidth(), 1920) << "1.5 times the logical size";
  EXPECT_TRUE(link.info()->shown);

  auto exchange = std::make_shared<FrameExchange>(nullptr);
  link.attach(exchange);
  Message m;
  Fd fds[kBufferCount];
  std::string why;
  ASSERT_TRUE(
      until([&] { return receiveMessage(plugin.get(), m, fds, why) == Received::kMessage; }));
  EXPECT_EQ(m.kind, uint32_t(Kind::kBuffers));
  EXPECT_EQ(m.pixelWidth, 1920u);
  EXPECT_EQ(m.pixelHeight, 1200u);
  EXPECT_TRUE(SharedBuffer::map(std::move(fds[1]), bufferBytes(m), why)) << why;

  // A frame finished on the render thread goes out; its release comes back.
  auto claim = exchange->claim();
  ASSERT_TRUE(claim);
  exchange->finish(claim);
  link.sendFinished();
  ASSERT_TRUE(
      until([&] { return receiveMessage(plugin.get(), m, fds, why) == Received::kMessage; }));
  EXPECT_EQ(m.kind, uint32_t(Kind::kFrame));
  Message release = makeMessage(Kind::kRelease);
  release.generation = m.generation;
  release.buffer = m.buffer;
  send(release);
  ASSERT_TRUE(until([&] { return releases > 0; }));

  // Hidden by a fullscreen window: reported as such.
  send(state("Virtual-1", 1280, 800, 180, false));
  ASSERT_TRUE(until([&] { return !link.info()->shown; }));
}

TEST_F(FrameServerTest, APluginThatSendsNonsenseIsDropped) {
  send(state("Virtual-1", 1280, 800, 120, true));
  ASSERT_TRUE(until([&] { return server->links().size() == 1 && changes > 0; }));
  Message bad = state("Virtual-1", 99999, 800, 120, true);
  send(bad);
  ASSERT_TRUE(until([&] { return server->links().empty(); }));
  // The program's own messages are not the plugin's to send either.
  Fd second;
  std::string why;
  second = connectTo(path, why);
  ASSERT_TRUE(second);
  ASSERT_TRUE(sendMessage(second.get(), makeMessage(Kind::kFrame)));
  ASSERT_TRUE(until([&] { return server->links().empty() && changes >= 3; }));
  // And the one that went away is forgotten.
  Fd third = connectTo(path, why);
  sendMessage(third.get(), state("Virtual-2", 800, 600, 120, true));
  ASSERT_TRUE(until([&] { return server->links().size() == 1; }));
  third.reset();
  ASSERT_TRUE(until([&] { return server->links().empty(); }));
}

TEST_F(FrameServerTest, StoppingTellsThePluginAndFreesTheName) {
  send(state("Virtual-1", 1280, 800, 120, true));
  ASSERT_TRUE(until([&] { return server->links().size() == 1; }));
  server->stop();
  Message m;
  Fd fds[kBufferCount];
  std::string why;
  ASSERT_TRUE(
      until([&] { return receiveMessage(plugin.get(), m, fds, why) == Received::kMessage; }));
  EXPECT_EQ(m.kind, uint32_t(Kind::kStop));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace pg::plasma
