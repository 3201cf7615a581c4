#include "platform/defaults/defaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/files/atomic_file.h"
#include "platform/log/log.h"

namespace pg {
namespace fs = std::filesystem;
namespace {
Defaults* gShared = nullptr;

}  // namespace

Defaults::Defaults(fs::path file) : file_(std::move(file)) {
  load();
}

fs::path Defaults::standardPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".config";
  }
  return base / "pellory-garden" / "defaults.json";
}

Defaults& Defaults::shared() {
  if (gShared == nullptr) {
    static Defaults standard(standardPath());
    gShared = &standard;
  }
  return *gShared;
}

void Defaults::setShared(Defaults* defaults) {
  gShared = defaults;
}

void Defaults::load() {
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  nlohmann::json parsed = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  if (!in.bad() && !parsed.is_discarded() && parsed.is_object()) {
    values_ = std::move(parsed);
    return;
  }
  // Keep what the user had: move the file aside instead of overwriting it later.
  char stamp[32];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  fs::path aside = file_;
  aside += std::string(".corrupt-") + stamp;
  // Never overwrite an earlier copy moved aside within the same second.
  for (int i = 1; fs::exists(aside, ec) && i < 1000; ++i) {
    aside = file_;
    aside += std::string(".corrupt-") + stamp + "-" + std::to_string(i);
  }
  fs::rename(file_, aside, ec);
  log("defaults: " + file_.string() + " is not a JSON object; moved to " + aside.string() +
      (ec ? " failed (" + ec.message() + ")" : "") + "; starting with empty defaults");
}

std::optional<std::string> Defaults::string(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> Defaults::boolean(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<int64_t> Defaults::integer(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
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
    if (!e.is_number_integer()) return std::nullopt;
    out.push_back(e.get<int64_t>());
  }
  return out;
}

void Defaults::put(const std::string& key, nlohmann::json v) {
  auto it = values_.find(key);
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
    --batchDepth_;
    throw;
  }
  if (--batchDepth_ == 0 && dirty_) write();
}

void Defaults::write() {
  dirty_ = false;
  const fs::path dir = file_.parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string error;
  lastWriteOk_ =
      replaceFileAtomically(file_, values_.dump(2) + "\n", 0600, error, beforeRenameHook);
  if (!lastWriteOk_) log("defaults: could not write " + file_.string() + ": " + error);
}

}  // namespace pg
