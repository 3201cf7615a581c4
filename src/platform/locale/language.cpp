#include "platform/locale/language.h"

#include <cstdlib>

#include "platform/context/program_context.h"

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

bool isJapanese() {
  if (ProgramContext::exists())
    if (const auto chosen = ProgramContext::current().japanese()) return *chosen;
  static const bool fromEnv =
      languageIsJapanese(preferredLanguage([](const char* n) { return std::getenv(n); }));
  return fromEnv;
}

void overrideJapanese(bool japanese) {
  ProgramContext::current().setJapanese(japanese);
}

}  // namespace pg
