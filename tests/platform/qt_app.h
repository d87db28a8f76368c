// The one application of the platform tests: a QGuiApplication for the core
// tests (qt_app.cpp), a QApplication for the widget tests (widgets/widget_app.cpp).
#pragma once

namespace platform_test {

// Creates the application on first use (offscreen unless a platform is set).
void EnsureApp();

}  // namespace platform_test
