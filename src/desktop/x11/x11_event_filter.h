#pragma once
#include <QAbstractNativeEventFilter>

namespace pg {

class QtDesktop;

// Hands the X events Qt reads to the desktop.
class X11EventFilter : public QAbstractNativeEventFilter {
 public:
  explicit X11EventFilter(QtDesktop& desktop) : desktop_(desktop) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

 private:
  QtDesktop& desktop_;
};

}  // namespace pg
