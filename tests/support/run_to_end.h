// Runs a timer-driven controller to its end in a test, a bounded number of
// ticks at most, so a controller that never stops fails the test instead of
// hanging it.
#pragma once

#include <functional>

class QTimer;

namespace test_support {

// Calls `tick` while `running()` holds. Fails the test when it still runs
// after `limit` ticks. Returns the number of ticks.
int RunToEnd(const std::function<bool()>& running, const std::function<void()>& tick, int limit = 1000000);
// The same for a controller driven by `timer`: fires the timer (every slot
// connected to its timeout runs, the event loop does not) while it is active.
int RunToEnd(QTimer& timer, int limit = 1000000);

}  // namespace test_support
