/*
 * Drives a loop of ticks until a condition ends or a limit is reached.
 */
#include "tests/support/run_to_end.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QTimer>

namespace test_support {

int RunToEnd(const std::function<bool()>& running, const std::function<void()>& tick, int limit) {
  int ticks = 0;
  while (running()) {
    // Checked before ticking, so at most `limit` ticks run.
    if (ticks == limit) {
      ADD_FAILURE() << "still running after " << limit << " ticks";
      break;
    }
    tick();
    ++ticks;
  }
  return ticks;
}

int RunToEnd(QTimer& timer, int limit) {
  return RunToEnd([&timer] { return timer.isActive(); },
                  [&timer] { QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection); }, limit);
}

}  // namespace test_support
