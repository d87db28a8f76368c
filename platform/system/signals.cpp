/*
 * Sets SIGXFSZ to SIG_IGN process-wide, with flags zeroed and the previous action not kept.
 */
#include "platform/system/signals.h"

#include <signal.h>

namespace platform {

void IgnoreFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace platform
