#pragma once
#include <functional>
#include <string>

namespace pg {

// The first preferred language from the environment: LANGUAGE (its first
// colon-separated entry), else LC_ALL, LC_MESSAGES, LANG; empty when none is set.
std::string preferredLanguage(const std::function<const char*(const char*)>& getenv);

// True exactly when the preferred language starts with "ja".
bool languageIsJapanese(const std::string& language);

// The interface language: the one chosen last, else the environment's as the
// program's start handed it over (English before that).
bool isJapanese();

// Hands over the environment's language, once at start.
void setEnvironmentLanguage(const std::function<const char*(const char*)>& getenv);

// Chooses the interface language for the whole process (tests).
void overrideJapanese(bool japanese);

// A choice of interface language held by a run (a headless session) that puts
// back the choice in force before it when it ends.
class LanguageChoice {
 public:
  LanguageChoice();
  ~LanguageChoice();
  LanguageChoice(const LanguageChoice&) = delete;
  LanguageChoice& operator=(const LanguageChoice&) = delete;
  void set(bool japanese);

 private:
  int before_;
};

template <class T>
const T& L(const T& ja, const T& en) {
  return isJapanese() ? ja : en;
}
inline const char* L(const char* ja, const char* en) {
  return isJapanese() ? ja : en;
}
// Built texts (or one built, one literal) come back by value, so nothing refers to
// a temporary once the call's expression ends.
inline std::string L(const std::string& ja, const std::string& en) {
  return isJapanese() ? ja : en;
}

}  // namespace pg
