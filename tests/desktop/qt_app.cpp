/*
 * Builds one QApplication on the first call, choosing the offscreen platform beforehand because Qt
 * reads that variable during construction.
 */
#include "qt_app.h"

#include <QApplication>
#include <cstdlib>

namespace pg::testing {

void offscreenApp() {
  static int argc = 1;
  static char name[] = "test_desktop";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  (void)app;
}

}  // namespace pg::testing
