#pragma once
#include <memory>

#include "app/controller.h"
#include "app/login_item.h"
#include "platform/time/run_loop.h"

namespace pg {

class Defaults;
class Desktop;
class ProgramParts;

struct ApplicationOptions {
  // The autostart entry (LoginItem::standardEntryPath of the environment); empty:
  // none can be kept.
  std::filesystem::path loginEntry;
  SceneFactory sceneFactory = nullptr;
};

// The program on a desktop: the controller, the login item and the update hook,
// and the demo ticker when "demo" holds a string. The desktop and `parts` run on
// the same loop and outlive the application.
class Application {
 public:
  Application(Desktop& desktop, ProgramParts& parts, ApplicationOptions options = {});

  // The desktop has finished starting: 1.5 s later the open-at-login question is
  // asked once and the state applied again.
  void didFinishLaunching();

  Controller& controller() { return *controller_; }
  ProgramParts& parts() { return parts_; }
  LoginItem& loginItem() { return loginItem_; }

 private:
  Desktop& desktop_;
  ProgramParts& parts_;
  Defaults& defaults_;
  LoginItem loginItem_;
  std::unique_ptr<Controller> controller_;
  Timer launched_;
};

}  // namespace pg
