#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <map>
#include <set>
#include <string>

namespace pg {

// The monochrome symbol icons (<folder>/<symbol>.svg), tinted at draw time: the SVGs
// are black shapes on transparency, like template images. The program's own copies
// are compiled in (`builtInFolder()`), so a moved or installed binary has them too.
class IconStore {
 public:
  IconStore() : IconStore(builtInFolder()) {}
  explicit IconStore(QString folder) : folder_(std::move(folder)) {}

  // The Qt resource folder holding resources/icons.
  static QString builtInFolder();

  QString path(const std::string& symbol) const;
  bool has(const std::string& symbol) const;

  // The symbol in `color`, `px` pixels square; with `rim`, ringed one pixel wide in
  // a contrasting shade so it reads on any background. A null image (and one log
  // line per symbol) when the file is missing or not an SVG.
  QImage render(const std::string& symbol, int px, const QColor& color, bool rim = false);

  // Menu icon in the menu's text colour.
  QIcon icon(const std::string& symbol, const QColor& color);
  // The tray's status icon in the palette's text colour, with a rim of the opposite
  // lightness: a session whose palette is not its panel's (no platform theme)
  // still shows the symbol. Never null: a symbol that cannot be drawn gives the
  // built-in fallback mark.
  QIcon trayIcon(const std::string& symbol, const QColor& color);
  // A leaf in a circle, drawn by code and ringed like the tray icon, for when no
  // symbol can be read.
  static QImage fallbackMark(int px, const QColor& color);

 private:
  QIcon build(const std::string& symbol, const QColor& color, bool rim);

  QString folder_;
  std::map<std::string, QIcon> cache_;
  std::set<std::string> reported_;
};

}  // namespace pg
