#include "app/application.h"

#include "app/updater.h"
#include "platform/defaults/defaults.h"

namespace pg {

Application::Application(Desktop& desktop, ApplicationOptions options)
    : desktop_(desktop),
      defaults_(options.defaults != nullptr ? *options.defaults : Defaults::shared()),
      loginItem_(options.loginEntry.empty() ? LoginItem::standardEntryPath() : options.loginEntry,
                 LoginItem::standardCommand()) {
  // An autostart entry left by a copy that was moved or removed starts this one.
  loginItem_.replaceStaleEntry();
  ControllerOptions c;
  c.defaults = &defaults_;
  c.updater = options.updater;
  c.sceneFactory = std::move(options.sceneFactory);
  controller_ = std::make_unique<Controller>(desktop_, loginItem_, std::move(c));
  // Decide about updates now, not when first asked.
  if (options.updater == nullptr) Updater::shared();
  if (const auto demo = defaults_.string("demo")) controller_->startDemo(*demo);
}

void Application::didFinishLaunching() {
  launched_ = RunLoop::shared().after(1.5, [this] {
    Controller* controller = controller_.get();
    loginItem_.askOnce(desktop_, defaults_, [controller] { controller->applyState(); });
    controller_->applyState();
  });
}

}  // namespace pg
