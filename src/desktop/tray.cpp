#include "desktop/tray.h"

#include <QActionGroup>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPalette>
#include <QVBoxLayout>

#include "platform/log/log.h"

namespace pg {
namespace {

// One of a set of choices of which one is current: the scenes, a screen's scene,
// the bamboo kinds.
bool isChoice(const MenuItem& item) {
  return item.action == MenuAction::choose || item.action == MenuAction::chooseBamboo ||
         item.action == MenuAction::chooseScreenMode;
}

// Tells which entries may show a check mark now or later, so an unchecked choice is made checkable
// before it is first picked.
bool mayCarryCheck(const MenuItem& item) {
  return item.checked || item.action == MenuAction::choose ||
         item.action == MenuAction::chooseBamboo || item.action == MenuAction::chooseScreenMode ||
         item.action == MenuAction::toggleLogin;
}

// The application hears of a new palette, the menu of a new theme or style.
class PaletteWatch : public QObject {
 public:
  PaletteWatch(Tray& tray, QObject* menu) : tray_(tray), menu_(menu) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter on the application object sees the events of every object, hence the comparison
    // with `watched` before anything is done.
    const QEvent::Type t = event->type();
    const bool appWide = watched == QCoreApplication::instance() &&
                         (t == QEvent::ApplicationPaletteChange || t == QEvent::ThemeChange);
    const bool ofMenu = watched == menu_ && (t == QEvent::PaletteChange ||
                                             t == QEvent::ThemeChange || t == QEvent::StyleChange);
    if (appWide || ofMenu) tray_.paletteChanged();
    // Only listens: returning true would keep the event from its receiver.
    return false;
  }

 private:
  Tray& tray_;
  QObject* menu_;
};

}  // namespace

Tray::Tray(IconStore& icons) : icons_(icons), menu_(std::make_unique<QMenu>()) {
  QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] {
    if (menuWillOpen) menuWillOpen();
    // Whatever the handler changed, and the theme's text colour for the icons.
    sync();
  });
  icon_.setContextMenu(menu_.get());
  // A left-click (XEmbed) or the host's Activate (StatusNotifierItem) opens the same
  // menu as the right button: there is nothing else to show.
  QObject::connect(&icon_, &QSystemTrayIcon::activated, menu_.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) popUp();
                   });
  iconColor_ = menuTextColor();
  trayColor_ = panelTextColor();
  paletteWatch_ = std::make_unique<PaletteWatch>(*this, menu_.get());
  menu_->installEventFilter(paletteWatch_.get());
  if (QCoreApplication::instance())
    QCoreApplication::instance()->installEventFilter(paletteWatch_.get());
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    log("tray: no system tray found yet; the icon appears when a panel offers one");
}

Tray::~Tray() {
  if (QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(paletteWatch_.get());
  menu_->removeEventFilter(paletteWatch_.get());
  // `menu_` is declared after `icon_` and so destroyed before it; the icon must not keep pointing
  // at it.
  icon_.setContextMenu(nullptr);
}

void Tray::popUp() {
  if (menu_->isVisible()) return;
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    openMenuWindow();
    return;
  }
  menu_->popup(QCursor::pos());
}

void Tray::openMenuWindow() {
  if (menuWindow_ && menuWindow_->isVisible()) {
    menuWindow_->raise();
    menuWindow_->activateWindow();
    return;
  }
  if (menuWillOpen) menuWillOpen();
  sync();
  // The menu's own entries, shown in place inside a dialog rather than as a popup.
  auto window = std::make_unique<QWidget>(nullptr, Qt::Dialog);
  window->setWindowTitle(QStringLiteral("Pellory Garden"));
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* inside = new QMenu(window.get());
  inside->setWindowFlags(Qt::Widget);
  inside->addActions(menu_->actions());
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(inside);
  // A fixed size is what tiling compositors float.
  window->setFixedSize(inside->sizeHint());
  QWidget* shown = window.get();
  QObject::connect(inside, &QMenu::triggered, shown, [shown] { shown->close(); });
  QObject::connect(inside, &QMenu::aboutToHide, shown, [shown] { shown->close(); });
  menuWindow_ = std::move(window);
  inside->show();
  menuWindow_->show();
}

void Tray::setIcon(const std::string& symbol, const std::string& tooltip) {
  // The same symbol is not drawn again, only its tooltip is updated. The null test covers a first
  // call with an empty symbol, which equals the initial `symbol_`.
  if (symbol != symbol_ || icon_.icon().isNull()) {
    symbol_ = symbol;
    showIcon();
  }
  icon_.setToolTip(QString::fromStdString(tooltip));
  if (!icon_.isVisible()) icon_.show();
}

void Tray::showIcon() {
  // A symbol that cannot be drawn still leaves an icon, or there would be no menu.
  icon_.setIcon(icons_.trayIcon(symbol_, trayColor_));
}

void Tray::paletteChanged() {
  sync();
}

QColor Tray::panelTextColor() {
  return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

QColor Tray::menuTextColor() const {
  return menu_->palette().color(QPalette::Active, QPalette::WindowText);
}

void Tray::setMenu(MenuModel* model) {
  model_ = model;
  // Clearing deletes the old entries, so the map that refers to them is emptied along with it. A
  // null model leaves an empty menu.
  menu_->clear();
  actions_.clear();
  if (!model_) return;
  build(menu_.get(), model_->items());
  sync();
}

void Tray::build(QMenu* into, const std::vector<MenuItem>& items) {
  // The choices of one menu exclude each other, so every style marks the current
  // one as its own (a radio mark or a check), never only by a sunken icon.
  QActionGroup* choices = nullptr;
  for (const MenuItem& item : items) {
    QAction* action = nullptr;
    if (item.separator) {
      action = into->addSeparator();
    } else if (!item.submenu.empty()) {
      QMenu* sub = into->addMenu(QString::fromStdString(item.title));
      build(sub, item.submenu);
      action = sub->menuAction();
    } else {
      action = into->addAction(QString::fromStdString(item.title));
      if (!item.shortcut.empty()) {
        action->setShortcut(
            QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(item.shortcut)));
        action->setShortcutContext(Qt::WidgetShortcut);
      }
      if (isChoice(item)) {
        if (!choices) {
          choices = new QActionGroup(into);
          choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        action->setCheckable(true);
        choices->addAction(action);
        // Styles that draw an icon draw it in place of the mark.
        action->setIconVisibleInMenu(false);
      }
      const int id = item.id;
      QObject::connect(action, &QAction::triggered, menu_.get(), [this, id] {
        if (model_) model_->trigger(id);
        // Qt flips a checkable entry on its own; the model decides what it shows.
        sync();
      });
    }
    actions_[item.id] = action;
  }
}

void Tray::sync() {
  const QColor panel = panelTextColor();
  if (panel != trayColor_) {
    // Stored before drawing, because `showIcon` reads it. Before the first `setIcon` there is no
    // icon to redraw, only the colour to remember.
    trayColor_ = panel;
    if (!icon_.icon().isNull()) showIcon();
  }
  iconColor_ = menuTextColor();
  if (!model_) return;
  syncItems(model_->items());
}

void Tray::syncItems(const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    auto it = actions_.find(item.id);
    // An item added to the model after building has no action and is passed over until `setMenu`
    // runs again.
    if (it == actions_.end() || !it->second) continue;
    QAction* action = it->second;
    action->setVisible(!item.hidden);
    if (item.separator) continue;
    const QString title = QString::fromStdString(item.title);
    if (action->text() != title) action->setText(title);
    // Has to come before `setChecked`, which does nothing on an action that is not checkable.
    // Checkable is never taken back.
    if (mayCarryCheck(item) && !action->isCheckable()) action->setCheckable(true);
    if (action->isCheckable()) action->setChecked(item.checked);
    action->setEnabled(item.enabled);
    action->setIcon(item.symbol.empty() ? QIcon() : icons_.icon(item.symbol, iconColor_));
    // Reached for hidden or disabled submenus as well, so their entries are current when they show
    // again.
    if (!item.submenu.empty()) syncItems(item.submenu);
  }
}

QAction* Tray::action(int id) const {
  auto it = actions_.find(id);
  // QPointer turns null when Qt deletes the action, so a stale id gives null rather than a
  // dangling pointer.
  return it == actions_.end() ? nullptr : it->second.data();
}

}  // namespace pg
