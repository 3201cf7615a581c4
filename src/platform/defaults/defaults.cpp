/*
 * Keeps a JSON object in memory and mirrors it to a file. Loading settles whether the file may be
 * written at all: a missing or parsed file may, an unreadable one may not. Getters look only at
 * the in-memory object, while setters and removal go through a shared path that marks it dirty and
 * writes the whole object at once, or when the outermost batch ends.
 */
#include "platform/defaults/defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/files/atomic_file.h"
#include "platform/log/log.h"

namespace pg {
namespace fs = std::filesystem;

Defaults::Defaults(fs::path file) : file_(std::move(file)) {
  load();
}

// Does not look at the file, so whatever it holds is replaced by the first change. Values that are
// not an object are dropped and the store starts empty.
Defaults::Defaults(fs::path file, nlohmann::json values) : file_(std::move(file)) {
  if (values.is_object()) values_ = std::move(values);
}

std::optional<nlohmann::json> Defaults::parse(std::string_view text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Valid JSON of another shape, such as [1], is refused too, because the lookups and values_[key]
  // rely on an object. Empty text does not parse either.
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

fs::path Defaults::standardPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  // A relative XDG_CONFIG_HOME is ignored, as the location would then depend on the working
  // directory.
  if (xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".config";
  }
  return base / "pellory-garden" / "defaults.json";
}

void Defaults::load() {
  enum class Read { missing, failed, ok };
  std::string text;
  std::string why;
  const Read read = [&] {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // Nothing there (or no folder for it): nothing to lose.
      if (errno == ENOENT || errno == ENOTDIR) return Read::missing;
      why = std::strerror(errno);
      return Read::failed;
    }
    struct stat st {};
    // Opening a folder read-only succeeds, so the type is checked on the open descriptor before
    // reading.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      why = "not a regular file";
      ::close(fd);
      return Read::failed;
    }
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        why = std::strerror(errno);
        ::close(fd);
        return Read::failed;
      }
      text.append(buf, size_t(n));
    }
    ::close(fd);
    return Read::ok;
  }();
  // readable_ stays true here, so the first change creates the file.
  if (read == Read::missing) return;
  if (read == Read::failed) {
    readable_ = false;
    log("defaults: cannot read " + file_.string() + " (" + why +
        "); running on settings in memory for this session and leaving the file alone");
    return;
  }
  if (auto parsed = parse(text)) {
    values_ = std::move(*parsed);
    return;
  }
  // Keep what the user had: move the file aside instead of overwriting it later.
  char stamp[32];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::error_code ec;
  fs::path aside = file_;
  aside += std::string(".corrupt-") + stamp;
  // Never overwrite an earlier copy moved aside within the same second.
  for (int i = 1; fs::exists(aside, ec) && i < 1000; ++i) {
    aside = file_;
    aside += std::string(".corrupt-") + stamp + "-" + std::to_string(i);
  }
  // rename resets ec, so the message below reports this call and not the exists checks above.
  fs::rename(file_, aside, ec);
  log("defaults: " + file_.string() + " is not a JSON object; moved to " + aside.string() +
      (ec ? " failed (" + ec.message() + ")" : "") + "; starting with empty defaults");
}

std::optional<std::string> Defaults::string(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<nlohmann::json> Defaults::object(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_object()) return std::nullopt;
  return *it;
}

void Defaults::setObject(const std::string& key, const nlohmann::json& v) {
  // Anything but an object is stored as {}, so object() can read the key back.
  put(key, v.is_object() ? v : nlohmann::json::object());
}

std::optional<bool> Defaults::boolean(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<int64_t> Defaults::integer(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Parsed non-negative numbers are held unsigned, so one above INT64_MAX, such as
  // 9223372036854775808, reads as absent instead of wrapping negative. 3.0 is a float and is
  // absent as well.
  if (it->is_number_integer() &&
      !(it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)))
    return it->get<int64_t>();
  return std::nullopt;
}

std::optional<double> Defaults::number(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::vector<int64_t>> Defaults::integers(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_array()) return std::nullopt;
  std::vector<int64_t> out;
  for (const auto& e : *it) {
    // One wrong element rejects the whole list: [1, 2.5] reads as absent, while [] gives an empty
    // vector.
    if (!e.is_number_integer()) return std::nullopt;
    out.push_back(e.get<int64_t>());
  }
  return out;
}

void Defaults::put(const std::string& key, nlohmann::json v) {
  auto it = values_.find(key);
  // An unchanged value costs no write. Numbers compare by value, so setting 1.0 over a stored 1
  // leaves the file alone.
  if (it != values_.end() && *it == v) return;
  values_[key] = std::move(v);
  dirty_ = true;
  if (batchDepth_ == 0) write();
}

void Defaults::remove(const std::string& key) {
  if (values_.erase(key) == 0) return;
  dirty_ = true;
  if (batchDepth_ == 0) write();
}

void Defaults::batch(const std::function<void()>& changes) {
  ++batchDepth_;
  try {
    changes();
  } catch (...) {
    // The depth must be restored or no later change would reach the disk. Changes made before the
    // throw stay in memory with dirty_ set, and go out with the next write.
    --batchDepth_;
    throw;
  }
  // Nested batches only lower the depth; the outermost one writes, and only if something changed.
  if (--batchDepth_ == 0 && dirty_) write();
}

void Defaults::write() {
  // Cleared even if the write then fails: nothing retries by itself, but the next change dumps the
  // full object again.
  dirty_ = false;
  // The file we could not read may still hold everything the user had.
  if (!readable_) {
    lastWriteOk_ = false;
    return;
  }
  const fs::path dir = file_.parent_path();
  std::error_code ec;
  // The error is not checked here, since a missing folder makes the replacement below fail and
  // report it.
  fs::create_directories(dir, ec);
  std::string error;
  lastWriteOk_ = replaceFileAtomically(
      file_,
      // A value that is not UTF-8 must not stop every later save: its bad bytes are
      // written as U+FFFD instead of throwing.
      values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", 0600, error,
      beforeRenameHook);
  if (!lastWriteOk_) log("defaults: could not write " + file_.string() + ": " + error);
}

}  // namespace pg
