/*
 * Runs HTTP downloads on one worker thread through libcurl's multi interface. get() queues a
 * transfer and wakes the worker, which sets up its easy handle, drives it alongside the others and
 * hands it to finish(). The digest runs on the worker, and the function it returns is posted to
 * the run loop. m_ guards queued_, pending_ and stop_; idle means that results have been posted,
 * not that the loop has run them.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/log/log.h"

namespace pg {

// Held by unique_ptr so that its address stays fixed: curl keeps pointers to it and to its error
// buffer.
struct HttpClient::Transfer {
  HttpRequest request;
  Digest digest;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  bool tooLarge = false;
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    // The easy handle goes first, as it may still refer to the header list.
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

namespace {

CURLM* multiOf(void* p) {
  return static_cast<CURLM*>(p);
}

size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpClient::Transfer*>(user);
  const size_t n = size * count;
  // Stop at the cap, whatever the server claims or keeps sending.
  if (t->body.size() + n > t->request.maxBytes) {
    // Taking fewer bytes than offered makes curl abort with a write error; the flag lets finish()
    // tell this from a real failure.
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

long millis(double seconds) {
  // Zero would mean no time limit to curl, so zero, negative and non-finite times become 1 ms.
  if (!std::isfinite(seconds) || seconds <= 0) return 1;
  return long(std::min(seconds, 86400.0) * 1000.0);
}

}  // namespace

HttpClient::HttpClient(RunLoop& loop) : loop_(loop) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  worker_ = std::thread([this] { work(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  curl_multi_wakeup(multiOf(multi_));
  // The worker uses multi_ until it returns, so it must be joined before the cleanup.
  worker_.join();
  curl_multi_cleanup(multiOf(multi_));
}

void HttpClient::get(HttpRequest request, Digest digest) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->digest = std::move(digest);
  {
    std::lock_guard lock(m_);
    queued_.push_back(std::move(t));
    // Counted under the same lock as the queueing, so a waiter can't see a queued transfer as
    // idle.
    ++pending_;
  }
  curl_multi_wakeup(multiOf(multi_));
}

size_t HttpClient::pending() const {
  std::lock_guard lock(m_);
  return pending_;
}

bool HttpClient::waitUntilIdle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_);
  return idle_.wait_for(lock, limit, [this] { return pending_ == 0; });
}

void HttpClient::work() {
  CURLM* multi = multiOf(multi_);
  std::vector<std::unique_ptr<Transfer>> running;
  for (;;) {
    std::vector<std::unique_ptr<Transfer>> fresh;
    {
      std::lock_guard lock(m_);
      if (stop_) break;
      // Takes the whole queue at once, so that the setup below runs without the lock and get()
      // isn't held up.
      fresh.swap(queued_);
    }
    for (auto& t : fresh) {
      t->easy = curl_easy_init();
      CURL* e = t->easy;
      const HttpRequest& r = t->request;
      if (e == nullptr) {
        finish(*t, CURLE_OUT_OF_MEMORY);
        continue;
      }
      curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(std::max(0, r.maxRedirects)));
      // The first URL may be plain http, but a redirect is followed only to https.
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, millis(r.timeoutSeconds));
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
      if (!r.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, r.caFile.c_str());
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
      // This acts on a size known to curl; writeBody() counts the bytes that really arrive.
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(r.maxBytes));
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
      curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
      curl_easy_setopt(e, CURLOPT_USERAGENT, "pellory-garden");
      curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
      if (r.bypassCache) {
        t->headers = curl_slist_append(t->headers, "Cache-Control: no-cache");
        t->headers = curl_slist_append(t->headers, "Pragma: no-cache");
        // curl doesn't copy the list, so the Transfer keeps it until its handle is gone.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
      }
      if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        finish(*t, CURLE_FAILED_INIT);
        continue;
      }
      running.push_back(std::move(t));
    }

    int active = 0;
    curl_multi_perform(multi, &active);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* e = msg->easy_handle;
      // Read before the handle is removed below, which invalidates msg.
      const CURLcode code = msg->data.result;
      auto it = std::find_if(running.begin(), running.end(),
                             [e](const std::unique_ptr<Transfer>& t) { return t->easy == e; });
      if (it == running.end()) continue;
      std::unique_ptr<Transfer> t = std::move(*it);
      running.erase(it);
      curl_multi_remove_handle(multi, e);
      finish(*t, code);
    }
    // Sleeps for up to a second unless a socket or a wakeup ends it sooner. A wakeup sent before
    // the call still counts, so a get() made since the swap isn't delayed.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // Handles must leave the multi handle before they are cleaned up. Transfers cut short by
  // stopping never reach their digest.
  for (auto& t : running) curl_multi_remove_handle(multi, t->easy);
  running.clear();
  std::lock_guard lock(m_);
  queued_.clear();
  // Releases waiters, since the dropped transfers will never be counted down.
  pending_ = 0;
  idle_.notify_all();
}

void HttpClient::finish(Transfer& t, int curlCode) {
  HttpResponse response;
  const auto code = CURLcode(curlCode);
  // Tested first because a body over the cap ends with a write error, which would otherwise count
  // as failed.
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    response.outcome = HttpResponse::Outcome::tooLarge;
  } else if (code == CURLE_OK) {
    // Complete means that an answer arrived: a 404 lands here too, with its status and body.
    response.outcome = HttpResponse::Outcome::complete;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(t.body);
  } else {
    response.outcome = HttpResponse::Outcome::failed;
    response.error = t.error[0] != '\0' ? t.error : curl_easy_strerror(code);
  }
  std::function<void()> then;
  try {
    // Called without m_ held, so a digest may call get() itself. If it throws a std::exception,
    // nothing is posted but the transfer is still counted down.
    if (t.digest) then = t.digest(std::move(response));
  } catch (const std::exception& e) {
    log(std::string("http: handling a response failed: ") + e.what());
  }
  // Posted before the count drops, so whoever waitUntilIdle() releases finds the result already on
  // the loop.
  if (then) loop_.post(std::move(then));
  std::lock_guard lock(m_);
  if (pending_ > 0) --pending_;
  if (pending_ == 0) idle_.notify_all();
}

}  // namespace pg
