// The one application of the platform tests (a QGuiApplication: these tests use no widgets).
#pragma once

namespace platform_test {

// Creates the application on first use (offscreen unless a platform is set).
void EnsureApp();

}  // namespace platform_test
