/*
 * A yield callable that runs pending Qt events whenever an application object exists.
 */
#include "platform/services/services.h"

#include <QCoreApplication>

namespace platform {

std::function<void()> EventLoopYield() {
  return [] {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
  };
}

}  // namespace platform
