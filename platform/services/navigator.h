// How windows open other windows: every step and modal window is shown through
// a Navigator, so tests can see what a window asked for without the window
// being shown (a modal window would block the test).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace platform {

// Builds the window to show. Called only when the window is really shown, so
// a navigator that merely records never builds (or loads) it.
using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

class Navigator {
 public:
  virtual ~Navigator() = default;
  // Shows the window that `make` builds, modal over `owner` (null: modal over
  // every window), and returns once it has closed. `name` names the window
  // ("Form5"); the real navigator gives it as the object name when the window
  // has none.
  virtual void ShowModal(const std::string& name, const WindowFactory& make, QWidget* owner) = 0;
  // Shows the window without waiting for it; the navigator keeps it until it closes.
  virtual void Show(const std::string& name, const WindowFactory& make) = 0;
  // Closes (unloads) `window`; a modal loop waiting on it returns.
  virtual void Close(QWidget* window) = 0;
  // Ends the program: every window's loop returns, and windows shown after
  // this are not shown.
  virtual void Quit() = 0;
};

// Tests: records every request and shows nothing.
class ScriptedNavigator : public Navigator {
 public:
  enum class Kind { ShowModal, Show, Close, Quit };
  struct Request {
    Kind kind = Kind::ShowModal;
    std::string name;                 // the window shown (ShowModal, Show)
    const QWidget* window = nullptr;  // the owner (ShowModal) or the window closed (Close)

    bool operator==(const Request&) const = default;
  };

  void ShowModal(const std::string& name, const WindowFactory& make, QWidget* owner) override;
  void Show(const std::string& name, const WindowFactory& make) override;
  void Close(QWidget* window) override;
  void Quit() override;

  const std::vector<Request>& Requests() const { return requests_; }
  // The names of the windows shown (modal or not), in order.
  std::vector<std::string> Shown() const;
  bool QuitRequested() const { return quit_; }

 private:
  std::vector<Request> requests_;
  bool quit_ = false;
};

}  // namespace platform
