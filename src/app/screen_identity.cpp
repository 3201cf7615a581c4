#include "app/screen_identity.h"

#include <algorithm>

namespace pg {
namespace {

// EDID text fields are padded with spaces; some monitors leave line feeds in.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string screenIdentity(const ScreenInfo& screen) {
  const std::string make = trimmed(screen.make), model = trimmed(screen.model),
                    serial = trimmed(screen.serial);
  if (make.empty() && model.empty() && serial.empty()) return screen.name;
  std::string id = make + "/" + model;
  // A serial alone does not tell two makers' monitors apart, so make and model stay.
  if (!serial.empty()) return id + "/" + serial;
  return id + "@" + screen.name;
}

std::vector<std::string> screenIdentities(const std::vector<ScreenInfo>& screens) {
  std::vector<std::string> out;
  out.reserve(screens.size());
  for (const ScreenInfo& s : screens) {
    std::string id = screenIdentity(s);
    if (std::find(out.begin(), out.end(), id) != out.end()) id += "@" + s.name;
    out.push_back(std::move(id));
  }
  return out;
}

std::string screenTitle(const ScreenInfo& screen) {
  std::string model = trimmed(screen.model);
  if (model.empty()) model = trimmed(screen.make);
  if (model.empty() || model == screen.name) return screen.name;
  return model + " (" + screen.name + ")";
}

bool screenMatches(const ScreenInfo& screen, const std::string& word) {
  return !word.empty() &&
         (word == screen.name || word == screenIdentity(screen) || word == screenTitle(screen));
}

}  // namespace pg
