/*
 * Keeps, by connector, what the shell last said hides each screen, and passes it on to the
 * windows. A report is checked whole before anything is stored; it then reaches the windows
 * already open on that connector, while a window made later reads the stored value as it is
 * created.
 */
#include "desktop/gnome/gnome_shell_desktop.h"

#include "desktop/gnome/screen_hidden_reasons.h"
#include "desktop/gnome/shell_window.h"
#include "platform/log/log.h"

namespace pg {

GnomeShellDesktop::GnomeShellDesktop(WaylandConnection& connection)
    : WaylandDesktop(connection, WallpaperLayer::background) {}

std::unique_ptr<SurfaceWindow> GnomeShellDesktop::makeSurfaceWindow(
    WindowHost& host, const std::shared_ptr<Display>& display, WaylandOutput* output) {
  auto window = std::make_unique<ShellWindow>(host, connection(), display, output);
  if (output) {
    auto it = hidden_.find(output->info().name);
    window->setHiddenByShell(it != hidden_.end() && it->second != 0);
  }
  return window;
}

void GnomeShellDesktop::outputGone(const WaylandOutput& output) {
  hidden_.erase(output.info().name);
}

std::optional<std::string> GnomeShellDesktop::setScreenHidden(
    const std::string& connector, const std::vector<std::string>& reasons) {
  std::string unknown;
  const std::optional<unsigned> parsed = parseScreenHiddenReasons(reasons, unknown);
  if (!parsed) return "no such reason \"" + unknown + "\"";
  bool known = false;
  for (const WaylandOutput* o : readyOutputs()) known = known || o->info().name == connector;
  if (!known) return "no screen on connector \"" + connector + "\"";
  const bool hidden = *parsed != 0;
  // A connector not reported before starts at 0 here, so a first report without reasons logs
  // nothing. Only a change between hidden and shown is logged: going from covered (1) to covered
  // and locked (5) is silent, though 5 is stored.
  auto& last = hidden_[connector];
  if ((last != 0) != hidden)
    log("gnome: the shell " + std::string(hidden ? "hides" : "shows") + " the screen on " +
        connector);
  last = *parsed;
  for (SurfaceWindow* w : windows())
    if (w->output() && w->output()->info().name == connector)
      static_cast<ShellWindow*>(w)->setHiddenByShell(hidden);
  return std::nullopt;
}

}  // namespace pg
