// The one application of a test process that draws text or runs processes
// without widgets (a QGuiApplication).
#pragma once

namespace test_support {

// Creates the application on first use (offscreen unless a platform is set).
void EnsureGuiApplication();

}  // namespace test_support
