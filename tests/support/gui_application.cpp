#include "tests/support/gui_application.h"

#include <QGuiApplication>
#include <cstdlib>

namespace test_support {

void EnsureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "varmo_tests";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends; tearing Qt down during static destruction is not safe.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

}  // namespace test_support
