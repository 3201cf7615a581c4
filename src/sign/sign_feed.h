#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pg {

// One sponsor entry of the signboard. Texts are UTF-8; the base language is Japanese.
struct SignAd {
  std::string title;
  std::string subtitle;
  std::optional<std::string> label{};
  std::optional<std::string> imageURL{};
  std::optional<std::string> linkURL{};
  std::optional<std::string> linkTitle{};
  // An image resource of the program; only the built-in entry keeps one.
  std::optional<std::string> bundledImage{};
  std::optional<std::string> title_en{};
  std::optional<std::string> subtitle_en{};
  std::optional<std::string> linkTitle_en{};

  // The texts for the interface language.
  const std::string& shownTitle() const;
  const std::string& shownSubtitle() const;
  const std::string& shownLinkTitle() const;
  // The same for an explicit language (the ones above ask isJapanese()).
  const std::string& shownTitle(bool japanese) const;
  const std::string& shownSubtitle(bool japanese) const;
  const std::string& shownLinkTitle(bool japanese) const;
};

// What the signboard rotates through.
struct SignFeed {
  std::optional<double> rotateSeconds{};
  std::optional<std::string> advertiseURL{};
  std::vector<SignAd> ads{};

  // Shown until a feed arrives, and whenever a feed has no entries.
  static const SignFeed& builtIn();
  static const SignAd& builtInAd();
};

// Texts compare by canonical equivalence ("é" equals "e" + U+0301).
bool operator==(const SignAd& a, const SignAd& b);
bool operator==(const SignFeed& a, const SignFeed& b);

// A feed document, strictly: a required key missing or null, or any known key of
// the wrong JSON type, rejects the whole document; unknown keys are ignored; an
// optional null is absent. Bad JSON and invalid UTF-8 give none as well.
std::optional<SignFeed> decodeSignFeed(std::string_view document);

// Whether two UTF-8 texts are canonically equivalent (equal after NFD).
bool canonicallyEqual(std::string_view a, std::string_view b);

// The maker's web host the built-in addresses point at (a build setting).
std::string_view signMakerHost();

}  // namespace pg
