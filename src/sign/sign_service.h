#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/canvas/bitmap.h"
#include "platform/net/http_client.h"
#include "platform/time/run_loop.h"
#include "sign/sign_feed.h"

namespace pg {

class Defaults;
class Environment;

struct SignServiceOptions {
  std::filesystem::path dir;        // the data folder (standardDir); none: nothing cached
  std::filesystem::path resources;  // program pictures (bundledImage + ".png"); built-in when empty
  // For every request; tests make them short.
  double timeoutSeconds = 15;
  // Certificates to trust instead of the system's (tests serve their own).
  std::string caFile;
};

// The signboard's content: the feed in force (built in, then the cached one, then
// each different usable feed fetched), the entry on show, rotation, and sponsor
// pictures in memory and on disk. Main thread only; network work runs on the
// client's worker and comes back through the run loop.
class SignService {
 public:
  static constexpr const char* overrideKey = "signURL";
  static constexpr const char* cacheFileName = "sign-feed.json";
  static constexpr double refreshInterval = 21600;
  static constexpr double defaultRotation = 90;
  static constexpr double shortestRotation = 10;
  // A picture larger than this is refused before it is decoded further.
  static constexpr uint64_t maxPicturePixels = 4096ull * 4096ull;
  // Pictures are kept no larger than this a side; the board shows them small.
  static constexpr int pictureSide = 512;

  // Reads the cache, starts the rotation, fetches and schedules the refreshes.
  // `loop` and `defaults` ("signURL") must outlive the service.
  SignService(RunLoop& loop, Defaults& defaults, SignServiceOptions options = {});
  ~SignService();
  SignService(const SignService&) = delete;
  SignService& operator=(const SignService&) = delete;

  // $XDG_DATA_HOME/Orravane (~/.local/share/Orravane when unset); empty without a home.
  static std::filesystem::path standardDir(const Environment& environment);
  // https://<maker host>/wallpaper/sign.json
  static std::string defaultURL();

  const SignFeed& feed() const { return feed_; }
  int64_t index() const { return index_; }
  const SignAd& current() const;
  const std::filesystem::path& dir() const { return dir_; }
  double rotationInterval() const { return rotationInterval_; }

  // Starts one feed fetch unless one is running; returns at once.
  void refresh();

  std::string observe(std::function<void()> callback);
  void stopObserving(const std::string& id);
  size_t observerCount() const { return observers_.size(); }

  // The entry's picture when there is one now; may start a download whose arrival
  // is announced to the observers.
  std::shared_ptr<const Bitmap> image(const SignAd& ad);

  // Fetches and downloads not yet handed back.
  size_t inFlight() const { return http_.pending(); }
  // Waits in real time until nothing is in flight; false after `limit`. Results
  // are handed over through the run loop, which the caller still has to run.
  bool waitUntilIdle(std::chrono::milliseconds limit) const { return http_.waitUntilIdle(limit); }

  // Gone once the service is.
  std::weak_ptr<void> lifetime() const { return alive_; }

 private:
  struct FetchedFeed;
  void loadCache();
  void startRotation();
  void notify();
  void apply(const FetchedFeed& fetched);
  void pictureArrived(const std::string& url, const std::string& bytes,
                      std::shared_ptr<const Bitmap> bitmap);

  SignServiceOptions options_;
  RunLoop& loop_;
  Defaults& defaults_;
  SignFeed feed_;
  int64_t index_ = 0;
  std::map<std::string, std::shared_ptr<const Bitmap>> images_;
  std::map<std::string, std::shared_ptr<const Bitmap>> bundled_;
  std::set<std::string> downloading_;
  std::map<std::string, std::function<void()>> observers_;
  std::filesystem::path dir_;
  double rotationInterval_ = defaultRotation;
  bool fetching_ = false;
  Timer rotateTimer_;
  Timer refreshTimer_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  HttpClient http_;
};

// Where a scene gets the service when it shows the board: the owner makes the
// service the first time, since making it starts fetching.
using SignServiceSource = std::function<SignService&()>;

}  // namespace pg
