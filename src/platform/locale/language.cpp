/*
 * Settles between Japanese and English from two process-wide atomics: an explicit choice, which
 * wins, and the environment's language, which counts only while the choice is -1. Both are read at
 * each query, so a change shows in the next text fetched. Relaxed order is enough because neither
 * value guards other data.
 */
#include "platform/locale/language.h"

#include <atomic>

namespace pg {

std::string preferredLanguage(const std::function<const char*(const char*)>& getenv) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string s(value);
    // "ja:en" gives "ja"; ":en" gives an empty string, so the loop moves on to LC_ALL.
    if (std::string_view(name) == "LANGUAGE") s = s.substr(0, s.find(':'));
    if (!s.empty()) return s;
  }
  return {};
}

bool languageIsJapanese(const std::string& language) {
  return language.rfind("ja", 0) == 0;
}

namespace {
// -1: none chosen, 0 English, 1 Japanese. Texts may be laid out off the main thread.
std::atomic<int> gChosen{-1};
std::atomic<bool> gEnvironmentJapanese{false};
}  // namespace

bool isJapanese() {
  if (const int chosen = gChosen.load(std::memory_order_relaxed); chosen >= 0) return chosen == 1;
  return gEnvironmentJapanese.load(std::memory_order_relaxed);
}

void setEnvironmentLanguage(const std::function<const char*(const char*)>& getenv) {
  gEnvironmentJapanese.store(languageIsJapanese(preferredLanguage(getenv)),
                             std::memory_order_relaxed);
}

void overrideJapanese(bool japanese) {
  gChosen.store(japanese ? 1 : 0, std::memory_order_relaxed);
}

LanguageChoice::LanguageChoice() : before_(gChosen.load(std::memory_order_relaxed)) {}

// Nested choices must end in reverse order, since each restores the value it saw, -1 included.
LanguageChoice::~LanguageChoice() {
  gChosen.store(before_, std::memory_order_relaxed);
}

void LanguageChoice::set(bool japanese) {
  overrideJapanese(japanese);
}

}  // namespace pg
