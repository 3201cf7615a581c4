#include "app/application.h"

#include "app/program_parts.h"
#include "platform/defaults/defaults.h"

namespace pg {

Application::Application(Desktop& desktop, ProgramParts& parts, ApplicationOptions options)
    : desktop_(desktop),
      parts_(parts),
      defaults_(parts.settings()),
      loginItem_(options.loginEntry, LoginItem::standardCommand()) {
  // An autostart entry left by a copy that was moved or removed starts this one.
  loginItem_.replaceStaleEntry();
  ControllerOptions c;
  c.sceneFactory = std::move(options.sceneFactory);
  // The controller asks the updater at once, so updates are decided now.
  controller_ = std::make_unique<Controller>(desktop_, loginItem_, parts_, std::move(c));
  if (const auto demo = defaults_.string("demo")) controller_->startDemo(*demo);
}

void Application::didFinishLaunching() {
  launched_ = parts_.loop().after(1.5, [this] {
    Controller* controller = controller_.get();
    loginItem_.askOnce(desktop_, defaults_, [controller] { controller->applyState(); });
    controller_->applyState();
  });
}

}  // namespace pg
