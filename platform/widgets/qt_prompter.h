// The prompter of the programs: real message boxes and input boxes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/prompter.h"

class QString;
class QWidget;
class QMessageBox;
class QInputDialog;

namespace platform {

// The text of a message as a box shows it: a path in it (a run of non-blanks
// from a "/" that starts a word or follows a colon, an equals sign, a quote or
// an opening bracket) may wrap only after a "/", never inside a folder or file
// name. Invisible marks do it: a zero-width space after each "/", a word
// joiner between the other characters. Everything else is left as it is.
QString BreakPathsAtSeparators(const QString& text);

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
