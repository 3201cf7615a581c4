/*
 * Checks which desktops get the shell extension hint, and how the notice text is put together in
 * English and Japanese with and without that hint.
 */
#include "desktop/no_tray_notice.h"

#include <gtest/gtest.h>

#include "platform/environment/environment.h"
#include "platform/locale/language.h"

namespace pg {
namespace {

// Searched for as a whole in both languages, so a translation must leave the command unchanged.
constexpr const char* kEnable = "gnome-extensions enable pellory-garden@orravane.com";

TEST(NoTrayNotice, OnGnomeItSaysHowToTurnTheShellExtensionOn) {
  struct Case {
    const char* desktop;
    NoTrayNotice::Hint hint;
  };
  // The variable is a colon-separated list, so "ubuntu:GNOME" has to match by its second entry,
  // while an empty value gives no hint.
  for (const Case& c : {Case{"GNOME", NoTrayNotice::Hint::gnomeExtension},
                        Case{"ubuntu:GNOME", NoTrayNotice::Hint::gnomeExtension},
                        Case{"XFCE", NoTrayNotice::Hint::none}, Case{"", NoTrayNotice::Hint::none}})
    EXPECT_EQ(NoTrayNotice::hintFor(
                  Environment(Environment::Variables{{"XDG_CURRENT_DESKTOP", c.desktop}})),
              c.hint)
        << c.desktop;

  LanguageChoice language;
  for (bool japanese : {false, true}) {
    SCOPED_TRACE(japanese ? "Japanese" : "English");
    language.set(japanese);
    const std::string plain = NoTrayNotice::text(false, NoTrayNotice::Hint::none);
    const std::string gnome = NoTrayNotice::text(false, NoTrayNotice::Hint::gnomeExtension);
    EXPECT_EQ(plain.find(kEnable), std::string::npos) << plain;
    EXPECT_NE(gnome.find(kEnable), std::string::npos) << gnome;
    // The rest as without it, in the language in force.
    EXPECT_EQ(gnome.rfind(plain, 0), 0u) << gnome;
    EXPECT_NE(gnome.find(japanese ? "シェル拡張" : "shell extension"), std::string::npos) << gnome;
    // While saving fails that comes first, the hint still there.
    const std::string failing = NoTrayNotice::text(true, NoTrayNotice::Hint::gnomeExtension);
    EXPECT_NE(failing.find(kEnable), std::string::npos) << failing;
    // Compared by length only: the failure text must add to the notice, not take the place of the
    // hint.
    EXPECT_GT(failing.size(), gnome.size());
  }
}

}  // namespace
}  // namespace pg
