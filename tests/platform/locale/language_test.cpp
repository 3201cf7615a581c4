/*
 * Checks how the interface language is derived from environment variables and how L then picks
 * between a Japanese and an English text. The lookup is passed in as a function, so the cases use
 * a map and leave the real environment alone.
 */
#include "platform/locale/language.h"

#include <gtest/gtest.h>

#include <map>

namespace pg {
namespace {

TEST(Language, FirstPreferredEntryDecides) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::string language;
    bool japanese;
  };
  // The language part decides, not the territory: en_JP is not Japanese. An empty first LANGUAGE
  // entry passes the choice on to the next variable, so ":ja" with an English LANG gives English.
  const Case cases[] = {
      {{{"LANGUAGE", "ja_JP:en_US"}}, "ja_JP", true},
      {{{"LANGUAGE", "en_JP:ja_JP"}}, "en_JP", false},
      {{{"LANGUAGE", ":ja"}, {"LANG", "en_US.UTF-8"}}, "en_US.UTF-8", false},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "ja_JP.UTF-8", true},
      {{{"LC_MESSAGES", "ja"}, {"LANG", "en_US"}}, "ja", true},
      {{{"LANG", "ja_JP.eucJP"}}, "ja_JP.eucJP", true},
      {{{"LANGUAGE", ""}, {"LC_ALL", ""}}, "", false},
      {{}, "", false},
      {{{"LANG", "jv_ID"}}, "jv_ID", false},
  };
  for (const Case& c : cases) {
    auto get = [&](const char* n) -> const char* {
      auto it = c.env.find(n);
      // A variable that is not set reads as nullptr, as with getenv, which differs from one set to
      // "".
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    const std::string lang = preferredLanguage(get);
    EXPECT_EQ(lang, c.language);
    EXPECT_EQ(languageIsJapanese(lang), c.japanese) << lang;
  }
}

TEST(Language, LPicksByTheInterfaceLanguage) {
  overrideJapanese(true);
  EXPECT_STREQ(L("雷", "Thunderstorm"), "雷");
  overrideJapanese(false);
  EXPECT_STREQ(L("雷", "Thunderstorm"), "Thunderstorm");
}

TEST(Language, LPicksBuiltAndMixedTexts) {
  const std::string count = "3";
  struct Case {
    bool japanese;
    std::string built, literalThenBuilt, builtThenLiteral;
  };
  // The three columns cover both arguments built, only the English one built, and only the
  // Japanese one built.
  const Case cases[] = {
      {true, "3本", "雷", "3本"},
      {false, "3 logs", "Thunderstorm 3", "Thunderstorm"},
  };
  LanguageChoice choice;
  for (const Case& c : cases) {
    choice.set(c.japanese);
    EXPECT_EQ(L(count + "本", count + " logs"), c.built) << c.japanese;
    EXPECT_EQ(L("雷", "Thunderstorm " + count), c.literalThenBuilt) << c.japanese;
    EXPECT_EQ(L(count + "本", "Thunderstorm"), c.builtThenLiteral) << c.japanese;
  }
}

}  // namespace
}  // namespace pg
