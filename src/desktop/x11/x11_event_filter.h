#pragma once
#include <QAbstractNativeEventFilter>

namespace pg {

class X11Desktop;

// Hands the X events Qt reads to the X11 backend.
class X11EventFilter : public QAbstractNativeEventFilter {
 public:
  explicit X11EventFilter(X11Desktop& desktop) : desktop_(desktop) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

 private:
  X11Desktop& desktop_;
};

}  // namespace pg
