// The file dialogs of the programs: Qt's own file and folder dialogs.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/services/dialogs.h"

class QWidget;
class QFileDialog;

namespace platform {

// Qt's own (non-native) QFileDialog, modal over `parent` (may be null).
class QtFileDialogs : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr);
  std::optional<std::filesystem::path> OpenFile(const OpenFileRequest& request) override;
  std::optional<std::filesystem::path> PickFolder(const std::string& title,
                                                  const std::filesystem::path& start) override;

  // Tests: called with the built dialog just before it runs modally, so a test
  // can look at it and accept or reject it. Not used in the programs.
  std::function<void(QFileDialog*)> beforeExec;

 private:
  QWidget* parent_;
};

}  // namespace platform
