#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/run_loop.h"

namespace pg {

struct HttpRequest {
  std::string url;  // http or https
  // The body is refused once it passes this many bytes; reading stops right there.
  size_t maxBytes = 65536;
  // For the whole transfer, connecting and redirects included.
  double timeoutSeconds = 15;
  // Redirects are followed this often at most, and only to https addresses.
  int maxRedirects = 3;
  // Asks caches on the way not to answer from stored copies.
  bool bypassCache = false;
  // Certificates to trust instead of the system's (a test's own authority); the
  // peer is always verified, host name included.
  std::string caFile;
};

struct HttpResponse {
  enum class Outcome {
    complete,  // an HTTP response arrived whole; see `status`
    tooLarge,  // the body passed maxBytes
    failed,    // no response: refused, time-out, TLS, redirect rules... (`error`)
  };
  Outcome outcome = Outcome::failed;
  long status = 0;
  std::string body;
  std::string error;
};

// HTTP GETs on a worker thread of its own (libcurl), several at once. The finished
// response goes to a `digest` function on the worker, which does the heavy part
// (checks, decoding) and returns what the run loop's thread should do with the
// result; that is posted to the loop. Digests must not touch state of the loop's
// thread: hand over immutable data in the returned call.
class HttpClient {
 public:
  using Digest = std::function<std::function<void()>(HttpResponse)>;

  explicit HttpClient(RunLoop& loop);
  // Aborts what is still running and joins the worker; those digests never run.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Returns at once.
  void get(HttpRequest request, Digest digest);

  // Requests whose digest has not yet run and posted its result.
  size_t pending() const;
  // Blocks until nothing is pending or `limit` passed; true when nothing is.
  bool waitUntilIdle(std::chrono::milliseconds limit) const;

  struct Transfer;  // one request on the worker

 private:
  void work();
  void finish(Transfer& t, int curlCode);

  RunLoop& loop_;
  mutable std::mutex m_;
  mutable std::condition_variable idle_;
  std::vector<std::unique_ptr<Transfer>> queued_;
  size_t pending_ = 0;
  bool stop_ = false;
  void* multi_ = nullptr;
  std::thread worker_;
};

}  // namespace pg
