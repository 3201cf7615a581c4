/*
 * Keeps one JSON object in memory and mirrors it to a file. The constructor that takes only a path
 * loads at once, and what it finds decides the rest: a missing file leaves an empty store, an
 * unreadable one turns writing off, and text that gives no usable object is moved aside in favour
 * of the last good copy. Getters look in memory alone. Changes mark the store dirty and write the
 * whole object straight away unless a batch is open. Each write ends in setWriteOk(), which tells
 * the watchers when saving starts or stops working.
 */
#include "platform/defaults/defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/defaults/stored_json.h"
#include "platform/files/atomic_file.h"
#include "platform/log/log.h"

namespace pg {
namespace fs = std::filesystem;

Defaults::Defaults(fs::path file) : file_(std::move(file)) {
  load();
}

Defaults::Defaults(fs::path file, nlohmann::json values) : file_(std::move(file)) {
  // put() indexes values_ by key, which needs an object, so any other kind of JSON is ignored and
  // the store starts empty.
  if (values.is_object()) values_ = std::move(values);
}

// Reads under the default limits. Values that cannot be held are left out without a word to the
// caller, since the list of dropped ones is not passed on.
std::optional<nlohmann::json> Defaults::parse(std::string_view text) {
  StoredJson read = readStoredJson(text);
  if (!read.value || !read.value->is_object()) return std::nullopt;
  return std::move(read.value);
}

fs::path Defaults::standardPath(const Environment& environment) {
  if (environment.configHome().empty()) return {};
  return environment.configHome() / "pellory-garden" / "defaults.json";
}

namespace {
// The outcome steers load(): missing starts empty and may be written later, failed blocks writing
// for the session, and tooLarge is treated like damaged text and moved aside.
enum class Read { missing, failed, tooLarge, ok };

struct FileText {
  Read read = Read::missing;
  std::string text;
  std::string why;
  fs::path target;  // where the text came from: the file, or what its link names
};

// Opens without waiting on a FIFO or following a link blindly; a link is followed
// only to a regular file of our own.
int openStored(const fs::path& file, fs::path& target, std::string& why) {
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  target = file;
  const int fd = ::open(file.c_str(), flags | O_NOFOLLOW);
  // With O_NOFOLLOW a link makes open() fail with ELOOP. Any other failure goes back with its
  // errno untouched, because readStoredFile() tells a missing file from an unreadable one by it.
  if (fd >= 0 || errno != ELOOP) return fd;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    why = "a link to something that is not a file of ours";
    // stat() leaves ENOENT here for a link that points to nothing. Passed on, it would read as a
    // missing file and a later save could go over the link, so ELOOP is put back.
    errno = ELOOP;
    return -1;
  }
  std::error_code ec;
  target = fs::canonical(file, ec);
  if (ec) target = file;
  // Still O_NOFOLLOW: when the resolved name has become a link in the meantime, or could not be
  // resolved, this fails instead of following it.
  return ::open(target.c_str(), flags | O_NOFOLLOW);
}

FileText readStoredFile(const fs::path& file, size_t limit) {
  FileText out;
  const int fd = openStored(file, out.target, out.why);
  if (fd < 0) {
    // Nothing there (or no folder for it): nothing to lose.
    if (errno == ENOENT || errno == ENOTDIR) return out;
    if (out.why.empty()) out.why = std::strerror(errno);
    out.read = Read::failed;
    return out;
  }
  struct stat st {};
  // Asked of the open descriptor, so the answer is about the very file read below, even if the
  // name now leads elsewhere.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.why = "not a regular file";
    out.read = Read::failed;
  } else if (size_t(st.st_size) > limit) {
    out.read = Read::tooLarge;
  } else {
    out.read = Read::ok;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        out.why = std::strerror(errno);
        out.read = Read::failed;
        break;
      }
      out.text.append(buf, size_t(n));
      if (out.text.size() > limit) {  // it grew while we read
        out.read = Read::tooLarge;
        out.text.clear();
        break;
      }
    }
  }
  ::close(fd);
  return out;
}

std::string timeStamp() {
  char stamp[32];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return stamp;
}

// Temp files of an earlier save that was killed before its rename: ours by name
// (the file's name and six characters mkostemp chose), owner and age.
void removeOrphanedTempFiles(const fs::path& file) {
  std::error_code ec;
  const std::string prefix = file.filename().string() + ".";
  const auto cutoff = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  for (const auto& e : fs::directory_iterator(file.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    // For defaults.json the prefix has 14 characters, so a candidate has exactly 20.
    // "defaults.json.last-good" has 23 and is passed over, as are the longer names of files moved
    // aside.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!std::all_of(name.begin() + long(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    struct stat st {};
    // lstat() describes the entry itself, so a link is skipped and not judged by the file it
    // names.
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    // On an error last_write_time() returns the smallest time there is, which lies before the
    // cutoff, hence the check of ec. The minute of grace spares a file that another process may be
    // saving through right now.
    if (e.last_write_time(ec) < cutoff && !ec) fs::remove(e.path(), ec);
  }
}

void logDropped(const fs::path& file, const std::vector<std::string>& dropped) {
  std::string line =
      "defaults: " + file.string() + ": dropped what cannot be read, keeping the rest: ";
  const size_t shown = std::min<size_t>(dropped.size(), 5);
  for (size_t i = 0; i < shown; ++i) line += (i ? "; " : "") + dropped[i];
  // With seven dropped values the line names five and ends in "; and 2 more".
  if (dropped.size() > shown) line += "; and " + std::to_string(dropped.size() - shown) + " more";
  log(line);
}
}  // namespace

fs::path Defaults::lastGoodPath() const {
  fs::path p = file_;
  p += ".last-good";
  return p;
}

// Settles what the session starts from. Every path but the failed one leaves readable_ true, so
// the first change may create or replace the file.
void Defaults::load() {
  removeOrphanedTempFiles(file_);
  FileText f = readStoredFile(file_, kLimits.maxBytes);
  if (f.read == Read::missing) return;
  if (f.read == Read::failed) {
    readable_ = false;
    log("defaults: cannot read " + file_.string() + " (" + f.why +
        "); running on settings in memory for this session and leaving the file alone");
    return;
  }
  StoredJson read;
  if (f.read == Read::tooLarge)
    read.problem = "larger than " + std::to_string(kLimits.maxBytes) + " bytes";
  else
    read = readStoredJson(f.text, kLimits);
  if (read.value && read.value->is_object()) {
    values_ = std::move(*read.value);
    // Not set for a missing file or one moved aside; write() then uses file_ itself.
    target_ = f.target;
    if (read.dropped.empty())
      loadedText_ = std::move(f.text);  // a good file: kept as the last good one at the next save
    else
      logDropped(file_, read.dropped);
    return;
  }
  // Valid JSON of another kind, such as [1, 2], gives no problem text of its own.
  if (read.problem.empty()) read.problem = "not a JSON object";
  moveAside(read.problem);
}

void Defaults::moveAside(const std::string& why) {
  // Keep what the user had: move the file aside instead of overwriting it later.
  const std::string stamp = timeStamp();
  std::error_code ec;
  fs::path aside = file_;
  aside += ".corrupt-" + stamp;
  // Never overwrite an earlier copy moved aside within the same second.
  for (int i = 1; fs::exists(aside, ec) && i < 1000; ++i) {
    aside = file_;
    aside += ".corrupt-" + stamp + "-" + std::to_string(i);
  }
  fs::rename(file_, aside, ec);
  std::string line = "defaults: " + file_.string() + " is " + why + "; moved to " + aside.string() +
                     (ec ? " failed (" + ec.message() + ")" : "");
  FileText good = readStoredFile(lastGoodPath(), kLimits.maxBytes);
  StoredJson read = good.read == Read::ok ? readStoredJson(good.text, kLimits) : StoredJson{};
  if (read.value && read.value->is_object()) {
    // loadedText_ stays empty on this path, so the next save does not touch the last good copy.
    values_ = std::move(*read.value);
    log(line + "; going on from the last good copy " + lastGoodPath().string() +
        " (to go back to it by hand: cp " + lastGoodPath().string() + " " + file_.string() + ")");
    return;
  }
  log(line + "; no last good copy " + lastGoodPath().string() + ", starting with empty defaults");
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
  // Anything but an object is stored as {}, so object() finds a value of the right type
  // afterwards.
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
  // The parser holds non-negative integers as unsigned, so the upper bound needs its own check:
  // 9223372036854775807 is returned, while 9223372036854775808 would not fit and reads as absent.
  // A value written as 3.0 is a float and reads as absent too.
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

// One element that is not an integer makes the whole list absent rather than shorter; an empty
// array gives an empty list.
std::optional<std::vector<int64_t>> Defaults::integers(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_array()) return std::nullopt;
  std::vector<int64_t> out;
  for (const auto& e : *it) {
    if (!e.is_number_integer()) return std::nullopt;
    out.push_back(e.get<int64_t>());
  }
  return out;
}

void Defaults::put(const std::string& key, nlohmann::json v) {
  auto it = values_.find(key);
  // Setting an equal value changes nothing: the file is not rewritten, and changes() keeps its
  // count, so what callers derived from it stays good.
  if (it != values_.end() && *it == v) return;
  values_[key] = std::move(v);
  ++changes_;
  dirty_ = true;
  if (batchDepth_ == 0) write();
}

void Defaults::remove(const std::string& key) {
  if (values_.erase(key) == 0) return;
  ++changes_;
  dirty_ = true;
  if (batchDepth_ == 0) write();
}

// Batches nest through the count, and only the one that brings it back to 0 writes. If `changes`
// throws, the count is restored but nothing is written here: what was already put stays in memory,
// still dirty, until the next write or flush().
void Defaults::batch(const std::function<void()>& changes) {
  ++batchDepth_;
  try {
    changes();
  } catch (...) {
    --batchDepth_;
    throw;
  }
  if (--batchDepth_ == 0 && dirty_) write();
}

void Defaults::write() {
  dirty_ = false;
  if (file_.empty()) return;  // a store in memory only
  // The file we could not read may still hold everything the user had.
  if (!readable_) {
    setWriteOk(false);
    return;
  }
  std::string error;
  // Saving to the resolved target keeps a link at file_ a link; renaming a new file over file_
  // would replace it.
  const fs::path& target = target_.empty() ? file_ : target_;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  // This comes before the target is replaced, so a crash between the two steps leaves the old text
  // in both places and not in neither.
  if (!loadedText_.empty()) {
    // The file as it was read at start stays beside it until the next start.
    fs::path good = target;
    good += ".last-good";
    if (!replaceFileAtomically(good, loadedText_, 0600, error))
      log("defaults: could not keep a last good copy: " + error);
    // Cleared even when the copy failed, so it is tried once a session and later saves cannot
    // overwrite it with newer settings.
    loadedText_.clear();
    loadedText_.shrink_to_fit();
  }
  const bool ok =
      replaceFileAtomically(target, storedJsonText(values_), 0600, error, beforeRenameHook);
  setWriteOk(ok);
  // The error is compared with the previous one, so ten saves failing for the same reason give one
  // line, and a different reason gives another.
  if (!lastWriteOk_ && error != lastWriteError_)
    log("defaults: could not write " + file_.string() + ": " + error +
        " (logged once; changes are kept in memory only until saving works again)");
  else if (lastWriteOk_ && !lastWriteError_.empty())
    log("defaults: saving to " + file_.string() + " works again");
  lastWriteError_ = lastWriteOk_ ? std::string() : error;
}

void Defaults::setWriteOk(bool ok) {
  // Watchers hear of transitions only; a second failure in a row stops here.
  if (ok == lastWriteOk_) return;
  lastWriteOk_ = ok;
  // A copy: a watcher may unwatch while it hears.
  const std::vector<SaveWatcher*> now = watchers_;
  // Each watcher is looked up again in the live list before its call, because one called earlier
  // may have unwatched it and it may be gone by now.
  for (SaveWatcher* w : now)
    if (std::ranges::find(watchers_, w) != watchers_.end()) w->savingChanged(!ok);
}

}  // namespace pg
