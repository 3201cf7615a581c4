#pragma once
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/menu_model.h"
#include "desktop/icon_store.h"

namespace pg {

// The tray icon and its menu, a mirror of the app's MenuModel: built once from the
// model, then only titles, check marks, visibility, enabled states and icons follow
// it. Choosing an entry calls `MenuModel::trigger`; the menu opening calls
// `menuWillOpen` first so the model can refresh. The status icon is drawn in the
// application palette's text colour, which follows the desktop's light or dark look
// (the panel's), and again when that changes.
class Tray {
 public:
  explicit Tray(IconStore& icons);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  void setIcon(const std::string& symbol, const std::string& tooltip);
  void setMenu(MenuModel* model);
  // Brings every entry in line with the model.
  void sync();
  // Opens the menu at the pointer (a left-click on the icon, or asked from outside).
  // On Wayland, where a client may open a popup only from a window of its own, it
  // opens as a small window of fixed size, which tiling compositors float.
  void popUp();
  // For tests: that window while it is open, or null.
  QWidget* menuWindow() const { return menuWindow_.get(); }

  std::function<void()> menuWillOpen;

  // For tests: the Qt menu and the action mirroring the item with `id`.
  QMenu* menu() const { return menu_.get(); }
  QAction* action(int id) const;
  const std::string& symbol() const { return symbol_; }
  QSystemTrayIcon& icon() { return icon_; }
  // Where the panel shows the icon; empty where the panel does not say.
  QRect geometry() const { return icon_.geometry(); }
  // The colour the status icon is drawn in now.
  QColor trayColor() const { return trayColor_; }
  // Draws the status icon again if the palette's text colour changed.
  void paletteChanged();

 private:
  void build(QMenu* into, const std::vector<MenuItem>& items);
  void openMenuWindow();
  void syncItems(const std::vector<MenuItem>& items);
  QColor menuTextColor() const;
  static QColor panelTextColor();
  void showIcon();

  IconStore& icons_;
  QSystemTrayIcon icon_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QWidget> menuWindow_;
  MenuModel* model_ = nullptr;
  std::map<int, QPointer<QAction>> actions_;
  std::unique_ptr<QObject> paletteWatch_;
  std::string symbol_;
  QColor iconColor_;  // the menu's text
  QColor trayColor_;
};

}  // namespace pg
