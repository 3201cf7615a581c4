#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace pg {

// The monochrome symbol icons (resources/icons/<symbol>.svg), tinted at draw time:
// the SVGs are black shapes on transparency, like template images.
class IconStore {
 public:
  explicit IconStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::filesystem::path path(const std::string& symbol) const;
  bool has(const std::string& symbol) const;

  // The symbol in `color`, `px` pixels square; with `rim`, ringed one pixel wide in
  // a contrasting dark so it reads on light and dark panels alike. A null image
  // (and one log line per symbol) when the file is missing or not an SVG.
  QImage render(const std::string& symbol, int px, const QColor& color, bool rim = false);

  // Menu icon in the menu's text colour.
  QIcon icon(const std::string& symbol, const QColor& color);
  // The tray's status icon: light glyph with a dark rim.
  QIcon trayIcon(const std::string& symbol);

 private:
  QIcon build(const std::string& symbol, const QColor& color, bool rim);

  std::filesystem::path folder_;
  std::map<std::string, QIcon> cache_;
  std::set<std::string> reported_;
};

}  // namespace pg
