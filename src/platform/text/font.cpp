#include "platform/text/font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace pg {
namespace {

// Latin from DejaVu, Japanese from the IPA Gothic faces, else from whichever of the
// package's other Japanese fonts is there.
constexpr const char* kSystemFamilies =
    "DejaVu Sans, IPAPGothic, IPAGothic, Noto Sans CJK JP, VL PGothic";
constexpr const char* kMinchoFamilies = "IPAPMincho, IPAMincho, Noto Serif CJK JP";
constexpr const char* kGothicFamilies = "IPAPGothic, IPAGothic, Noto Sans CJK JP, VL PGothic";

// tolower() is undefined for negative values other than EOF, so a byte above 127 has to pass
// through unsigned char.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool startsWith(const std::string& s, std::string_view prefix) {
  return s.starts_with(prefix);
}

// Hiragino's "W0".."W9" weights and the usual style words after a hyphen.
bool weightFromSuffix(const std::string& lowerName, FontWeight& weight) {
  size_t dash = lowerName.rfind('-');
  if (dash == std::string::npos) return false;
  std::string style = lowerName.substr(dash + 1);
  if (style.size() == 2 && style[0] == 'w' && std::isdigit(static_cast<unsigned char>(style[1]))) {
    int w = style[1] - '0';
    // Pango only emboldens faces that lack a bold cut when asked for bold, and the IPA
    // faces have one weight; W6 reads as bold next to W3.
    weight = w <= 2   ? FontWeight::light
             : w == 3 ? FontWeight::regular
             : w <= 5 ? FontWeight::medium
                      : FontWeight::bold;
    return true;
  }
  static const std::pair<const char*, FontWeight> words[] = {
      {"light", FontWeight::light},       {"regular", FontWeight::regular},
      {"medium", FontWeight::medium},     {"semibold", FontWeight::semibold},
      {"demibold", FontWeight::semibold}, {"bold", FontWeight::bold},
      {"heavy", FontWeight::bold},        {"black", FontWeight::bold},
  };
  for (const auto& [word, w] : words)
    if (style == word) {
      weight = w;
      return true;
    }
  // No match leaves `weight` as it was; chooseFont() relies on that to keep the caller's weight.
  return false;
}

}  // namespace

bool fontFamilyInstalled(std::string_view family) {
  // Fonts installed while the program runs are not seen; the set is read once.
  static const std::set<std::string> families = [] {
    std::set<std::string> names;
    // The empty set is kept too: after a failed start every family counts as not installed.
    if (!FcInit()) return names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
      FcChar8* name = nullptr;
      // One font can carry several family names; the index runs until fontconfig has no more. The
      // strings belong to the font set, so they are copied before it is destroyed.
      for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch;
           ++n)
        names.insert(lower(reinterpret_cast<const char*>(name)));
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return names;
  }();
  return families.contains(lower(family));
}

FontChoice chooseFont(std::string_view fontName, FontWeight weight) {
  std::string name(fontName);
  name.erase(0, name.find_first_not_of(" \t"));
  // A name of blanks alone is already empty here: npos + 1 wraps to 0, and erasing from 0 is
  // allowed.
  name.erase(name.find_last_not_of(" \t") + 1);
  std::string l = lower(name);

  FontChoice choice;
  choice.weight = weight;
  // A suffix overrides the caller's weight, for system names too: "Helvetica-Bold" is bold
  // whatever was passed.
  weightFromSuffix(l, choice.weight);

  const bool system = l.empty() || l == "system" || startsWith(l, ".applesystem") ||
                      startsWith(l, ".sf") || startsWith(l, "sf pro") || startsWith(l, "sfpro") ||
                      startsWith(l, "helvetica");
  if (system) {
    choice.families = kSystemFamilies;
    choice.isSystemFont = true;
    choice.available = true;
    return choice;
  }
  if (startsWith(l, "hiramin") || startsWith(l, "hiragino mincho")) {
    choice.families = kMinchoFamilies;
  } else if (startsWith(l, "hirakaku") || startsWith(l, "hiraginosans") ||
             startsWith(l, "hiragino sans") || startsWith(l, "hiragino kaku") ||
             startsWith(l, "hiramaru") || startsWith(l, "hiragino maru")) {
    choice.families = kGothicFamilies;
  } else {
    // A family of this system's own, perhaps with a style suffix ("DejaVu Serif-Bold").
    FontWeight suffixWeight;
    // The suffix is cut only when it is a known style: "DejaVu Serif-Bold" gives "DejaVu Serif",
    // while an unknown ending stays part of the family.
    size_t dash = name.rfind('-');
    choice.families = dash != std::string::npos && weightFromSuffix(l, suffixWeight)
                          ? name.substr(0, dash)
                          : name;
  }
  choice.available = false;
  std::stringstream list(choice.families);
  // One installed family is enough, and the whole list is then kept.
  for (std::string family; std::getline(list, family, ',');) {
    family.erase(0, family.find_first_not_of(' '));
    if (fontFamilyInstalled(family)) choice.available = true;
  }
  if (!choice.available) {
    choice.families = kSystemFamilies;
    choice.isSystemFont = true;
  }
  return choice;
}

bool fontAvailable(std::string_view fontName) {
  return chooseFont(fontName).available;
}

}  // namespace pg
