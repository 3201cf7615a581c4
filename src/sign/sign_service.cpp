/*
 * Holds what a signboard shows: a feed that starts built in, gives way to a usable cached one
 * during construction, and later to each different feed the network brings. Downloads follow one
 * pattern: the HTTP callback examines and decodes the response on the worker and returns a
 * closure, which the run loop calls on the main thread to change members. Those closures and the
 * timers test a weak pointer to alive_ before they touch the service. Results land in apply() and
 * pictureArrived(), which write the disk copy, update memory and then notify the observers, who
 * can ask again through current() and image().
 */
#include "sign/sign_service.h"

#include "platform/environment/environment.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/defaults/defaults.h"
#include "platform/files/atomic_file.h"
#include "platform/image/image.h"
#include "platform/log/log.h"
#include "sign/picture_file_name.h"
#include "sign/sign_picture.h"
#include "sign/sign_safety.h"

namespace pg {
namespace {

namespace fs = std::filesystem;

std::string randomUuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    // The ids only need to differ within this process.
    static uint64_t counter = 0;
    // Each counter byte is written twice, eight places apart, so the bits overwritten below in
    // b[6] and b[8] survive in b[14] and b[0], and two counts never give the same id.
    ++counter;
    for (int i = 0; i < 16; ++i) b[i] = uint8_t(counter >> ((i % 8) * 8));
  }
  // Marks the bytes as a version 4 UUID: 0xAB in b[6] becomes 0x4B, and 0xFF in b[8] becomes 0xBF.
  b[6] = uint8_t((b[6] & 0x0f) | 0x40);
  b[8] = uint8_t((b[8] & 0x3f) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

// At most `cap` bytes of a file; none when it is missing, unreadable or longer.
std::optional<std::string> readCapped(const fs::path& path, size_t cap) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the cap is asked for: a file of exactly 65536 bytes passes a cap of 65536,
  // while reading 65537 proves it too long without loading the rest.
  std::string bytes(cap + 1, '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  const auto n = size_t(in.gcount());
  if (n > cap) {
    log("sign: " + path.string() + " is larger than " + std::to_string(cap) + " bytes; ignored");
    return std::nullopt;
  }
  // A short read is the normal case, so the buffer shrinks to what came. An empty file gives an
  // empty string, not none.
  bytes.resize(n);
  return bytes;
}

// The first ten entries, cleaned.
std::vector<SignAd> cleanedAds(const std::vector<SignAd>& ads) {
  std::vector<SignAd> out;
  const size_t n = std::min(ads.size(), SignSafety::maxAds);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(SignSafety::clean(ads[i]));
  return out;
}

// Only names of our own resources: no folders, nothing hidden.
bool plainResourceName(const std::string& name) {
  // A slash is not among the allowed characters, so the name plus ".png" stays one file directly
  // in the resources folder. 63 characters pass, 64 do not.
  return !name.empty() && name.size() < 64 && name[0] != '.' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.';
         });
}

}  // namespace

// What the worker hands to the main thread. The feed is already cleaned, but the body is raw, so
// loadCache() has to decode and clean it again.
struct SignService::FetchedFeed {
  SignFeed feed;
  std::string body;  // as received, for the cache
};

SignService::SignService(RunLoop& loop, Defaults& defaults, SignServiceOptions options)
    : options_(std::move(options)),
      loop_(loop),
      defaults_(defaults),
      feed_(SignFeed::builtIn()),
      dir_(options_.dir),
      http_(loop_) {
  if (options_.resources.empty()) options_.resources = PG_RESOURCES_DIR;
  if (dir_.empty()) log("sign: no data folder (no home folder); nothing is cached");
  // With an error_code nothing is thrown: a folder that cannot be made is logged and construction
  // goes on.
  std::error_code ec;
  if (!dir_.empty()) fs::create_directories(dir_, ec);
  if (ec) log("sign: cannot create " + dir_.string() + ": " + ec.message());
  // The cache comes before the rotation, because startRotation() takes its interval from feed_.
  loadCache();
  startRotation();
  refresh();
  // Captured weakly: a strong copy in the timer would keep expired() from ever turning true.
  std::weak_ptr<int> alive = alive_;
  refreshTimer_ = loop_.every(refreshInterval, [this, alive] {
    if (!alive.expired()) refresh();
  });
}

SignService::~SignService() = default;

fs::path SignService::standardDir(const Environment& environment) {
  // An empty base would otherwise give a relative path, and the cache would land in the working
  // directory.
  if (environment.dataHome().empty()) return {};
  return environment.dataHome() / "Orravane";
}

std::string SignService::defaultURL() {
  return "https://" + std::string(signMakerHost()) + "/wallpaper/sign.json";
}

// The double modulo also brings a negative index into range: -1 with three entries gives 2. The
// reference points into feed_, so it does not outlast the next apply().
const SignAd& SignService::current() const {
  if (feed_.ads.empty()) return SignFeed::builtInAd();
  const auto n = int64_t(feed_.ads.size());
  return feed_.ads[size_t(((index_ % n) + n) % n)];
}

void SignService::loadCache() {
  if (dir_.empty()) return;
  const fs::path file = dir_ / cacheFileName;
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  // Only bodies within the cap are ever stored, so a larger file is not ours.
  const auto text = readCapped(file, SignSafety::maxFeedBytes);
  if (!text) return;
  const auto decoded = decodeSignFeed(*text);
  // Until this test passes feed_ is untouched, so each early return leaves the built-in feed
  // whole.
  if (!decoded || decoded->ads.empty()) {
    log("sign: cached feed " + file.string() + " is not a usable feed; the built-in one stays");
    return;
  }
  feed_.rotateSeconds = decoded->rotateSeconds;
  feed_.advertiseURL = decoded->advertiseURL;  // checked again when opened
  feed_.ads = cleanedAds(decoded->ads);
}

void SignService::startRotation() {
  // apply() calls this again for each new feed; the old timer has to go first, or two would turn
  // the board.
  rotateTimer_.invalidate();
  double seconds = feed_.rotateSeconds.value_or(defaultRotation);
  // A huge or non-finite number from a feed must not break the timer.
  if (!std::isfinite(seconds)) seconds = defaultRotation;
  // 3 seconds becomes 10 and a day (86400) becomes 21600. NaN must be gone by now, since its
  // comparisons are false and clamp would hand it back.
  rotationInterval_ = std::clamp(seconds, shortestRotation, refreshInterval);
  std::weak_ptr<int> alive = alive_;
  rotateTimer_ = loop_.every(rotationInterval_, [this, alive] {
    // This also keeps the modulo below from dividing by zero.
    if (alive.expired() || feed_.ads.size() <= 1) return;
    index_ = (index_ + 1) % int64_t(feed_.ads.size());
    notify();
  });
}

void SignService::refresh() {
  const std::string address = defaults_.string(overrideKey).value_or(defaultURL());
  const auto allowed = SignSafety::feedAddress(address);
  if (!allowed) {
    log("sign: feed address refused: " + address);
    return;
  }
  if (fetching_) return;  // one at a time
  // Cleared only in the closure that done() makes, so each path through the callback must return
  // one; a path without it would block later refreshes.
  fetching_ = true;
  HttpRequest request;
  request.url = allowed->url;
  request.maxBytes = SignSafety::maxFeedBytes;
  request.timeoutSeconds = options_.timeoutSeconds;
  request.bypassCache = true;
  request.caFile = options_.caFile;
  std::weak_ptr<int> alive = alive_;
  const std::string url = allowed->url;
  http_.get(std::move(request), [this, alive, url](HttpResponse r) -> std::function<void()> {
    // On the worker: only the response is looked at, never the service.
    auto done = [this, alive](std::shared_ptr<const FetchedFeed> fetched) {
      return [this, alive, fetched] {
        // Tested first, since fetching_ is a member too. A null feed means failure: the flag is
        // cleared and the feed in force stays.
        if (alive.expired()) return;
        fetching_ = false;
        if (fetched) apply(*fetched);
      };
    };
    // Stays empty while the response is usable. The transport outcome is judged before status and
    // body.
    std::string why;
    if (r.outcome == HttpResponse::Outcome::failed)
      why = r.error;
    else if (r.outcome == HttpResponse::Outcome::tooLarge)
      why = "body larger than " + std::to_string(SignSafety::maxFeedBytes) + " bytes";
    else if (r.status != 200)
      why = "status " + std::to_string(r.status);
    else if (r.body.empty())
      why = "empty body";
    if (!why.empty()) {
      log("sign: feed from " + url + " not taken: " + why);
      return done(nullptr);
    }
    auto decoded = decodeSignFeed(r.body);
    if (!decoded || decoded->ads.empty()) {
      log("sign: feed from " + url + (decoded ? " has no entries" : " is not a valid feed"));
      return done(nullptr);
    }
    // Built completely here, cleaned entries included, so that apply() compares two finished feeds
    // and the main thread does no decoding.
    auto fetched = std::make_shared<FetchedFeed>();
    fetched->feed.rotateSeconds = decoded->rotateSeconds;
    if (SignSafety::https(decoded->advertiseURL))
      fetched->feed.advertiseURL = decoded->advertiseURL;
    fetched->feed.ads = cleanedAds(decoded->ads);
    fetched->body = std::move(r.body);
    return done(std::move(fetched));
  });
}

void SignService::apply(const FetchedFeed& fetched) {
  // An unchanged feed costs nothing: no write, no jump back to the first entry, no restarted
  // timer.
  if (fetched.feed == feed_) return;
  feed_ = fetched.feed;
  index_ = 0;
  if (!dir_.empty()) {
    std::string error;
    if (!replaceFileAtomically(dir_ / cacheFileName, fetched.body, 0644, error))
      log("sign: cannot cache the feed: " + error);
  }
  // Comes before notify(), so an observer that reads rotationInterval() gets the new value.
  startRotation();
  notify();
}

// The callback is not called on registration. The returned id is the handle for stopObserving().
std::string SignService::observe(std::function<void()> callback) {
  std::string id = randomUuid();
  while (observers_.contains(id)) id = randomUuid();
  observers_.emplace(id, std::move(callback));
  return id;
}

void SignService::stopObserving(const std::string& id) {
  observers_.erase(id);
}

void SignService::notify() {
  // A callback may stop observing (or add an observer) while we go.
  std::vector<std::pair<std::string, std::function<void()>>> callbacks(observers_.begin(),
                                                                       observers_.end());
  // The lookup skips an observer removed by an earlier callback of this round; one added meanwhile
  // waits for the next notify().
  for (auto& [id, fn] : callbacks)
    if (observers_.contains(id) && fn) fn();
}

// A program picture wins over a web one. A web picture is sought in memory, then on disk, then by
// download, which answers null for now.
std::shared_ptr<const Bitmap> SignService::image(const SignAd& ad) {
  if (ad.bundledImage) {
    const std::string& name = *ad.bundledImage;
    if (auto it = bundled_.find(name); it != bundled_.end()) return it->second;
    std::shared_ptr<const Bitmap> bitmap;
    if (plainResourceName(name) && !options_.resources.empty()) {
      if (auto img = readPng(options_.resources / (name + ".png")))
        if (auto b = bitmapFromImage(shrinkPicture(*img, pictureSide), 1.0, false))
          bitmap = std::make_shared<const Bitmap>(std::move(*b));
    } else {
      log("sign: no program picture named " + name);
    }
    bundled_[name] = bitmap;  // a missing one is not looked for again
    return bitmap;
  }
  if (!ad.imageURL) return nullptr;
  const std::string& url = *ad.imageURL;
  // Only decoded pictures are stored here, so one that failed to download can be tried again.
  if (auto it = images_.find(url); it != images_.end()) return it->second;

  const std::string name = signPictureFileName(url);
  if (!dir_.empty()) {
    std::error_code ec;
    // A kept file that is too large or does not decode falls through to the download, whose result
    // replaces it.
    if (fs::exists(dir_ / name, ec))
      if (const auto bytes = readCapped(dir_ / name, SignSafety::maxImageBytes))
        if (auto bitmap = signPicture(*bytes, maxPicturePixels, pictureSide)) {
          images_[url] = bitmap;
          return bitmap;
        }
  }

  const auto address = SignSafety::https(url);
  if (!address) return nullptr;
  // One download per picture at a time, however often the board asks.
  if (!downloading_.insert(url).second) return nullptr;
  HttpRequest request;
  request.url = address->url;
  request.maxBytes = SignSafety::maxImageBytes;
  request.timeoutSeconds = options_.timeoutSeconds;
  request.caFile = options_.caFile;
  std::weak_ptr<int> alive = alive_;
  http_.get(std::move(request), [this, alive, url](HttpResponse r) -> std::function<void()> {
    std::shared_ptr<const Bitmap> bitmap;
    std::string why;
    if (r.outcome == HttpResponse::Outcome::failed)
      why = r.error;
    else if (r.outcome == HttpResponse::Outcome::tooLarge)
      why = "larger than " + std::to_string(SignSafety::maxImageBytes) + " bytes";
    else if (r.status != 200)
      why = "status " + std::to_string(r.status);
    else if (r.body.empty())
      why = "empty body";
    else if (!(bitmap = signPicture(r.body, maxPicturePixels, pictureSide)))
      why = "not a picture we can show";
    if (!why.empty()) log("sign: picture " + url + " not taken: " + why);
    // Shared, so that copying the closure does not copy up to 2097152 bytes of picture.
    auto bytes = std::make_shared<const std::string>(bitmap ? std::move(r.body) : std::string());
    return [this, alive, url, bytes, bitmap] {
      if (alive.expired()) return;
      // Done after a failure too, or the picture could not be asked for again.
      downloading_.erase(url);
      if (bitmap) pictureArrived(url, *bytes, bitmap);
    };
  });
  return nullptr;
}

void SignService::pictureArrived(const std::string& url, const std::string& bytes,
                                 std::shared_ptr<const Bitmap> bitmap) {
  if (!dir_.empty()) {
    std::string error;
    if (!replaceFileAtomically(dir_ / signPictureFileName(url), bytes, 0644, error))
      log("sign: cannot keep the picture: " + error);
  }
  // Must precede notify(): an observer calling image() has to find the picture in memory.
  images_[url] = std::move(bitmap);
  notify();
}

}  // namespace pg
