#include "platform/locale/language.h"

#include <atomic>
#include <cstdlib>

namespace pg {

std::string preferredLanguage(const std::function<const char*(const char*)>& getenv) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string s(value);
    if (std::string_view(name) == "LANGUAGE") s = s.substr(0, s.find(':'));
    if (!s.empty()) return s;
  }
  return {};
}

bool languageIsJapanese(const std::string& language) {
  return language.rfind("ja", 0) == 0;
}

namespace {
std::atomic<int>& overridden() {
  static std::atomic<int> v{-1};
  return v;
}
}  // namespace

bool isJapanese() {
  int o = overridden().load(std::memory_order_relaxed);
  if (o >= 0) return o == 1;
  static const bool fromEnv =
      languageIsJapanese(preferredLanguage([](const char* n) { return std::getenv(n); }));
  return fromEnv;
}

void overrideJapanese(bool japanese) {
  overridden().store(japanese ? 1 : 0);
}

}  // namespace pg
