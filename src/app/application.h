#pragma once
#include <memory>

#include "app/controller.h"
#include "app/login_item.h"
#include "platform/time/run_loop.h"

namespace pg {

class Defaults;
class Desktop;

struct ApplicationOptions {
  Defaults* defaults = nullptr;  // Defaults::shared() when null
  // The autostart entry; LoginItem::standardEntryPath() when empty.
  std::filesystem::path loginEntry;
  Updater* updater = nullptr;
  SceneFactory sceneFactory = nullptr;
};

// The program on a desktop: the controller, the login item and the update hook,
// and the demo ticker when "demo" holds a string. The desktop's run loop must be
// RunLoop::shared() before this is made.
class Application {
 public:
  explicit Application(Desktop& desktop, ApplicationOptions options = {});

  // The desktop has finished starting: 1.5 s later the open-at-login question is
  // asked once and the state applied again.
  void didFinishLaunching();

  Controller& controller() { return *controller_; }
  LoginItem& loginItem() { return loginItem_; }

 private:
  Desktop& desktop_;
  Defaults& defaults_;
  LoginItem loginItem_;
  std::unique_ptr<Controller> controller_;
  Timer launched_;
};

}  // namespace pg
