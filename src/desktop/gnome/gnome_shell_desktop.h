#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/gnome/shell_reports.h"
#include "desktop/wayland/wayland_desktop.h"

namespace pg {

// The wallpaper inside a shell that has no layer-shell but an extension of ours: one
// plain toplevel per output (ShellWindow), which the extension moves into the
// shell's own background and keeps out of its window lists. Outputs, scale, power and
// the compositor going away are as on any Wayland compositor; what hides a screen
// comes from the shell (ShellReports), by connector.
class GnomeShellDesktop : public WaylandDesktop, public ShellReports {
 public:
  // `connection` outlives the backend; it must not have been started.
  explicit GnomeShellDesktop(WaylandConnection& connection);

  std::optional<std::string> setScreenHidden(const std::string& connector,
                                             const std::vector<std::string>& reasons) override;

 private:
  std::unique_ptr<SurfaceWindow> makeSurfaceWindow(WindowHost& host,
                                                   const std::shared_ptr<Display>& display,
                                                   WaylandOutput* output) override;
  // A screen that comes back starts shown: the shell reports it afresh.
  void outputGone(const WaylandOutput& output) override;

  // By connector, what the shell last said hides it; kept for windows made later.
  std::map<std::string, unsigned> hidden_;
};

}  // namespace pg
