// The one QApplication of the platform tests.
#pragma once

namespace platform_test {

// Creates the application on first use (offscreen unless a platform is set).
void EnsureApp();

}  // namespace platform_test
