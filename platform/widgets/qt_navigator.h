// The programs' navigator: shows the windows for real.
#pragma once

#include <string>

#include "platform/services/navigator.h"

namespace platform {

// Modal windows run in a nested event loop until they are hidden (closed) or
// destroyed, as the old modal forms did: the caller continues once the window
// has gone. A window closed by its own code gets a close event that is not
// spontaneous, so a window that refuses its close box (spontaneous close
// events) can still be unloaded through Close().
class QtNavigator : public Navigator {
 public:
  void ShowModal(const std::string& name, const WindowFactory& make, QWidget* owner) override;
  void Show(const std::string& name, const WindowFactory& make) override;
  void Close(QWidget* window) override;
  // Leaves every event loop (QCoreApplication::exit(0)); nothing is shown after this.
  void Quit() override;
  bool Quitting() const { return quitting_; }

 private:
  bool quitting_ = false;
};

}  // namespace platform
