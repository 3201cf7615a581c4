// What the Plasma checks do as a user would, under kwin_wayland's virtual backend
// (which has no input devices of its own):
//   pg-plasma-probe pointer      a pointer for the session, driven from stdin:
//                                "move X Y" and "click X Y COUNT", each answered "ok"
//   pg-plasma-probe fullscreen   shows a fullscreen window until killed
// Clicks go through KWin's fake input protocol (allowed by
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1); the window is an ordinary Qt one.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
    fakeInput = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
        registry, name, &org_kde_kwin_fake_input_interface, std::min(version, 4u)));
}
void globalRemove(void*, wl_registry*, uint32_t) {}

// The device lives as long as the process: clients bind the seat's pointer once
// it exists, and lose it again when it goes, so it must outlast their binding.
int pointer() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  static const wl_registry_listener listener = {global, globalRemove};
  wl_registry_add_listener(registry, &listener, nullptr);
  wl_display_roundtrip(display);
  if (!fakeInput || wl_proxy_get_version(reinterpret_cast<wl_proxy*>(fakeInput)) < 3) {
    std::fprintf(stderr, "the compositor offers no org_kde_kwin_fake_input (version 3)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fakeInput, "pellory-garden checks", "clicks a desktop icon");
  wl_display_roundtrip(display);
  char line[128];
  while (std::fgets(line, sizeof line, stdin)) {
    char verb[16] = {};
    int x = 0, y = 0, count = 1;
    if (std::sscanf(line, "%15s %d %d %d", verb, &x, &y, &count) < 3) continue;
    org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int(x),
                                                    wl_fixed_from_int(y));
    wl_display_roundtrip(display);
    // Each event waits for the compositor to have taken the one before.
    for (int i = 0; std::strcmp(verb, "click") == 0 && i < count; ++i) {
      org_kde_kwin_fake_input_button(fakeInput, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
      wl_display_roundtrip(display);
      org_kde_kwin_fake_input_button(fakeInput, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
      wl_display_roundtrip(display);
    }
    std::printf("ok\n");
    std::fflush(stdout);
  }
  org_kde_kwin_fake_input_destroy(fakeInput);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "pointer") return pointer();
  if (mode == "fullscreen") {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("pellory-garden fullscreen check"));
    window.setStyleSheet(QStringLiteral("background: #808080"));
    window.showFullScreen();
    return QApplication::exec();
  }
  std::fprintf(stderr, "usage: pg-plasma-probe pointer | fullscreen\n");
  return 2;
}
