#include <qqml.h>
#include <QQmlExtensionPlugin>

#include "frame_view.h"

namespace pg::plasma {

// The QML module the wallpaper package imports: just the frame view.
class WallpaperPlugin : public QQmlExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

 public:
  void registerTypes(const char* uri) override {
    qmlRegisterType<FrameView>(uri, 1, 0, "FrameView");
  }
};

}  // namespace pg::plasma

#include "plugin.moc"
