/*
 * Runs HttpClient against local HTTP and TLS servers and checks outcomes, size caps, time-outs,
 * redirects and certificates. A request is carried out on a worker thread, where the digest
 * callback receives the response; the function it returns runs later on the loop. The fixture's
 * fetch drives that whole path, so the tests read as if requests were synchronous.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <optional>

#include "testing/net/local_server.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using testing::LocalServer;
using testing::Reply;
using Outcome = HttpResponse::Outcome;

class HttpClientTest : public ::testing::Test {
 protected:
  // Fetches on a real worker and hands the response back through the loop.
  std::optional<HttpResponse> fetch(HttpRequest request) {
    // Stays empty until the function returned by the digest runs, which tells a response not yet
    // delivered from one that failed.
    std::optional<HttpResponse> got;
    bool onWorker = false;
    client.get(std::move(request), [&](HttpResponse r) -> std::function<void()> {
      onWorker = std::this_thread::get_id() != mainThread;
      // The response moves into the returned function, because the digest's own parameter is gone
      // by the time the loop runs it.
      return [&got, r = std::move(r)] { got = r; };
    });
    // Waits for the worker without turning the loop, so the next check can show that nothing was
    // delivered early. The limit keeps a hung request from blocking the test run.
    EXPECT_TRUE(client.waitUntilIdle(std::chrono::seconds(30)));
    EXPECT_FALSE(got) << "results wait for the loop";
    loop.advance(0);
    EXPECT_TRUE(onWorker);
    return got;
  }
  HttpRequest request(const std::string& url, size_t maxBytes = 65536, double timeout = 10) {
    HttpRequest r;
    r.url = url;
    r.maxBytes = maxBytes;
    r.timeoutSeconds = timeout;
    return r;
  }

  // Order matters: the client is built on the loop, so the loop comes first and is destroyed after
  // it.
  std::thread::id mainThread = std::this_thread::get_id();
  VirtualRunLoop loop;
  HttpClient client{loop};
  LocalServer server;
};

TEST_F(HttpClientTest, StatusesAndBodies) {
  struct Case {
    int status;
    std::string body;
  };
  // An error status is still a complete exchange: outcome tells whether the transfer finished,
  // status what the server said.
  const Case cases[] = {{200, "hello"}, {204, ""}, {304, ""}, {404, "gone"}, {500, "oops"}};
  for (const Case& c : cases) {
    const std::string path = "/s" + std::to_string(c.status);
    server.route(path, Reply{c.status, c.body, {}, Reply::Behaviour::normal});
    const auto r = fetch(request(server.url(path)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, Outcome::complete) << c.status << " " << r->error;
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, c.body);
  }
}

TEST_F(HttpClientTest, TheCapIsExactAndAnEndlessBodyStopsAtIt) {
  // The cap is inclusive: 65536 bytes pass, 65537 are refused and the body is dropped rather than
  // cut.
  server.route("/cap", Reply{200, std::string(65536, 'a'), {}, Reply::Behaviour::normal});
  server.route("/over", Reply{200, std::string(65537, 'a'), {}, Reply::Behaviour::normal});
  server.route("/endless", Reply{200, std::string(4096, 'z'), {}, Reply::Behaviour::endless});
  auto r = fetch(request(server.url("/cap")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outcome, Outcome::complete);
  EXPECT_EQ(r->body.size(), 65536u);
  r = fetch(request(server.url("/over")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outcome, Outcome::tooLarge);
  EXPECT_TRUE(r->body.empty());
  // No length announced: the reading itself must stop, long before the time-out.
  r = fetch(request(server.url("/endless"), 65536, 600));
  ASSERT_TRUE(r);
  // With a 600 second time-out, a reader that ignored the cap would still be running when fetch
  // gives up after 30.
  EXPECT_EQ(r->outcome, Outcome::tooLarge);
}

TEST_F(HttpClientTest, SilentServerAndStalledBodyTimeOut) {
  server.route("/silent", Reply{200, "", {}, Reply::Behaviour::silent});
  server.route("/stall", Reply{200, "partial", {}, Reply::Behaviour::stall});
  for (const char* path : {"/silent", "/stall"}) {
    // The half second must end both a server that never answers and one that stops in mid-body.
    const auto r = fetch(request(server.url(path), 65536, 0.5));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, Outcome::failed) << path;
    EXPECT_NE(r->error.find("timed out"), std::string::npos) << r->error;
  }
}

TEST_F(HttpClientTest, RedirectsOnlyToHttpsAndOnlyAFew) {
  testing::TempDir dir;
  const auto cert = testing::makeTestCertificate(dir.path());
  ASSERT_TRUE(cert.ok);
  LocalServer tls(cert);
  tls.route("/final", Reply{200, "arrived", {}, Reply::Behaviour::normal});
  // Each hop points to the next lower number, and hop0 to the final page, so starting at hopN
  // costs N + 1 redirects.
  for (int i = 1; i <= 4; ++i)
    tls.route("/hop" + std::to_string(i),
              Reply{302, "", {"Location: " + tls.url("/hop" + std::to_string(i - 1))}});
  tls.route("/hop0", Reply{302, "", {"Location: " + tls.url("/final")}});
  server.route("/to-http", Reply{301, "", {"Location: " + server.url("/plain")}});
  server.route("/plain", Reply{200, "plain", {}});
  server.route("/to-https", Reply{302, "", {"Location: " + tls.url("/final")}});

  auto r = fetch(request(server.url("/to-http")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outcome, Outcome::failed);
  // The refused target was never requested, so the redirect was stopped before the connection and
  // not after it.
  EXPECT_EQ(server.hits("/plain"), 0);

  HttpRequest toHttps = request(server.url("/to-https"));
  // The generated certificate is unknown to the system, so the request has to name it as its
  // authority.
  toHttps.caFile = cert.cert.string();
  r = fetch(toHttps);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outcome, Outcome::complete) << r->error;
  EXPECT_EQ(r->body, "arrived");

  HttpRequest three = request(tls.url("/hop2"));  // hop2 -> hop1 -> hop0 -> final
  three.caFile = cert.cert.string();
  r = fetch(three);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "arrived");
  // hop3 needs four redirects, one more than the chain that just succeeded.
  HttpRequest four = request(tls.url("/hop3"));
  four.caFile = cert.cert.string();
  r = fetch(four);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outcome, Outcome::failed);
}

TEST_F(HttpClientTest, CertificatesAreVerified) {
  testing::TempDir dir;
  const auto cert = testing::makeTestCertificate(dir.path());
  ASSERT_TRUE(cert.ok);
  LocalServer tls(cert);
  tls.route("/x", Reply{200, "secret", {}});

  auto r = fetch(request(tls.url("/x")));  // the system's authorities do not know it
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outcome, Outcome::failed);
  EXPECT_TRUE(r->body.empty());

  HttpRequest trusted = request(tls.url("/x"));
  // Only the authority differs from the request that failed, so the failure came from the
  // certificate check.
  trusted.caFile = cert.cert.string();
  r = fetch(trusted);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outcome, Outcome::complete) << r->error;
  EXPECT_EQ(r->body, "secret");

  // Same server and authority, but reached under a name the certificate does not carry.
  HttpRequest wrongName = request(tls.url("/x", "localhost"));
  wrongName.caFile = cert.cert.string();
  r = fetch(wrongName);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outcome, Outcome::failed) << "the certificate names 127.0.0.1 only";
}

// The client lives in an inner scope, so it is destroyed while its request still waits on the
// silent server. The flag and the loop outlive it, which lets the test see a late callback.
TEST(HttpClientLifetime, DroppingTheClientAbortsWhatRuns) {
  LocalServer server;
  server.route("/silent", Reply{200, "", {}, Reply::Behaviour::silent});
  VirtualRunLoop loop;
  bool digested = false;
  {
    HttpClient client(loop);
    HttpRequest r;
    r.url = server.url("/silent");
    client.get(r, [&](HttpResponse) -> std::function<void()> {
      digested = true;
      return nullptr;
    });
    EXPECT_EQ(client.pending(), 1u);
  }
  // Turns the loop once more, to run anything the dropped client might have left in it.
  loop.advance(0);
  EXPECT_FALSE(digested);
}

}  // namespace
}  // namespace pg
