#pragma once
#include <functional>
#include <string>

namespace pg {

// The first preferred language from the environment: LANGUAGE (its first
// colon-separated entry), else LC_ALL, LC_MESSAGES, LANG; empty when none is set.
std::string preferredLanguage(const std::function<const char*(const char*)>& getenv);

// True exactly when the preferred language starts with "ja".
bool languageIsJapanese(const std::string& language);

// Computed once from the process environment on first use.
bool isJapanese();

// Sets the current context's interface language (the headless `language` command,
// tests).
void overrideJapanese(bool japanese);

template <class T>
const T& L(const T& ja, const T& en) {
  return isJapanese() ? ja : en;
}
inline const char* L(const char* ja, const char* en) {
  return isJapanese() ? ja : en;
}

}  // namespace pg
