#pragma once
#include <gtest/gtest.h>
#include <optional>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/defaults/defaults.h"
#include "platform/time/run_loop.h"
#include "sign/sign_service.h"
#include "testing/net/local_server.h"
#include "testing/temp_dir.h"

namespace pg::testing {

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A service on virtual time with its own data folder and settings, fetching from a
// plain server (the feed) and a TLS one (pictures) on 127.0.0.1.
class SignServiceTest : public ::testing::Test {
 protected:
  SignServiceTest() : defaults(home / "defaults.json") {
    std::filesystem::create_directories(home / "tls");
    cert = makeTestCertificate(home / "tls");
    pictures = std::make_unique<LocalServer>(cert);
  }
  ~SignServiceTest() override { service.reset(); }

  std::filesystem::path dir() const { return home / "Orravane"; }
  std::filesystem::path cacheFile() const { return dir() / "sign-feed.json"; }

  // Serves `body` as the feed and points the settings at it.
  void serveFeed(const std::string& body, int status = 200) {
    feed.route("/sign.json", Reply{status, body, {}, Reply::Behaviour::normal});
    defaults.setString("signURL", feed.url("/sign.json"));
  }

  // Makes a service (the fetch at start included) and counts its notifications.
  SignService& start(double timeout = 10) {
    SignServiceOptions o;
    o.dir = dir();
    o.timeoutSeconds = timeout;
    o.caFile = cert.cert.string();
    service = std::make_unique<SignService>(loop, defaults, o);
    notified = 0;
    service->observe([this] { ++notified; });
    return *service;
  }

  // Runs until nothing is in flight and every result is handed over.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      loop.advance(0);
      if (service->inFlight() == 0) break;
      ASSERT_TRUE(service->waitUntilIdle(std::chrono::seconds(30)));
    }
    loop.advance(0);
  }

  TempDir home;
  VirtualRunLoop loop;
  Defaults defaults;
  TestCertificate cert;
  LocalServer feed;
  std::unique_ptr<LocalServer> pictures;
  std::unique_ptr<SignService> service;
  int notified = 0;
};

}  // namespace pg::testing
