#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pg {

enum class FontWeight : uint8_t { light, regular, medium, semibold, bold };

// What a font name becomes on this system. Names are those the scenes use: the Hiragino
// PostScript names ("HiraMinProN-W6", "HiraginoSans-W6", "HiraKakuProN-W3"), system font
// names (empty, ".AppleSystemUIFont", "System", "Helvetica Neue"...), or any fontconfig
// family, optionally with a "-Bold" style suffix.
struct FontChoice {
  // A fontconfig family list, first choice first ("IPAPMincho, IPAMincho").
  std::string families;
  FontWeight weight = FontWeight::regular;
  // False when the name means a face this machine does not have; `families` is then the
  // system font's.
  bool available = true;
  bool isSystemFont = false;
};

// `weight` applies when the name carries no weight of its own (the system font).
FontChoice chooseFont(std::string_view fontName, FontWeight weight = FontWeight::regular);

// Whether the named font can be made here, i.e. chooseFont(name).available.
bool fontAvailable(std::string_view fontName);

// Whether fontconfig knows the family (case-insensitive, any of its names).
bool fontFamilyInstalled(std::string_view family);

}  // namespace pg
