// The prompter of the programs: real message boxes and input boxes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/services/prompter.h"

class QWidget;
class QMessageBox;
class QInputDialog;

namespace platform {

// The real dialogs: QMessageBox and QInputDialog, modal over `parent` (may be
// null). An empty title shows the application's name, as the old runtime did.
class QtPrompter : public Prompter {
 public:
  explicit QtPrompter(QWidget* parent = nullptr);
  MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;

  // Tests: called with the built dialog just before it runs modally, so a test
  // can inspect it and close it. Not used in the programs.
  std::function<void(QMessageBox*)> beforeMessageBox;
  std::function<void(QInputDialog*)> beforeInputBox;

 private:
  QWidget* parent_;
};

}  // namespace platform
