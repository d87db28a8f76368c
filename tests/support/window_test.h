// The base of the window tests and the helpers they drive windows with.
#pragma once

#include <gtest/gtest.h>

#include <Qt>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/dialogs.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "platform/services/services.h"
#include "tests/support/run_to_end.h"
#include "tests/support/temp_folder.h"

class QTimer;
class QWidget;

namespace platform {
class PictureBox;
}

namespace test_support {

// The one QApplication of a test process, offscreen unless QT_QPA_PLATFORM
// names another platform. Created on first use and kept to the end.
void EnsureApplication();

// What the screen showed when a box came up: the box's text, the pointer over
// the windows, and the windows and frames the test watches.
struct BoxScene {
  struct Watched {
    std::string name;  // the object name
    bool visible = false;
    bool enabled = false;
    bool operator==(const Watched&) const = default;
  };
  std::string text;
  Qt::CursorShape pointer = Qt::ArrowCursor;  // the override cursor, the arrow without one
  std::vector<Watched> watched;
};

// Passes every box on to `prompter` and records its scene first. A window
// closed through `navigator` counts as hidden, as the real navigator hides it.
class ScenePrompter : public platform::Prompter {
 public:
  ScenePrompter(platform::Prompter& prompter, const platform::ScriptedNavigator& navigator)
      : prompter_(prompter), navigator_(navigator) {}
  platform::MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;

  void Watch(const QWidget* widget) { watched_.push_back(widget); }
  const std::vector<BoxScene>& Scenes() const { return scenes_; }
  void Clear() { scenes_.clear(); }

 private:
  void Record(const std::string& text);

  platform::Prompter& prompter_;
  const platform::ScriptedNavigator& navigator_;
  std::vector<const QWidget*> watched_;
  std::vector<BoxScene> scenes_;
};

// Window tests derive from this. Each test gets
// - the application (a QApplication) and a fresh temporary folder, which is
//   also the program folder;
// - a scripted prompter, file dialogs, processes and navigator, bundled in
//   `services_` for the window's constructor (the yield callback does nothing);
// - the scene of every box (`scenes_`: the pointer, the watched windows);
// and the test fails
// - on any prompt or file dialog the script did not expect, even when the
//   window swallowed the exception, and on expected ones that never came;
// - on any modal window that comes up while the test runs an event loop (a
//   window showing a dialog past the services); the window is then closed, so
//   the test fails instead of hanging.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest();
  ~WindowTest() override;
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override;
  void TearDown() override;

  // Reports what the scripts did not expect (as TearDown does) and starts the
  // scripts afresh.
  void CheckScripts();

  TempFolder temp_;
  platform::ProgramFolder programFolder_;
  platform::ScriptedPrompter prompter_;
  platform::ScriptedFileDialogs dialogs_;
  platform::ScriptedProcesses processes_;
  platform::ScriptedNavigator navigator_;
  ScenePrompter scenes_{prompter_, navigator_};
  platform::Services services_;

 private:
  QTimer* watchdog_ = nullptr;
};

// The mouse over a picture box, at picture pixels (the frame, when the box has
// one, is added; a position left of or above the picture lands on the frame),
// delivered as the window system delivers it.
void PressAt(platform::PictureBox& box, double x, double y, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// `held`: the buttons down during the move.
void MoveTo(platform::PictureBox& box, double x, double y, Qt::MouseButtons held = Qt::NoButton,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void ReleaseAt(platform::PictureBox& box, double x, double y, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Press and release.
void ClickAt(platform::PictureBox& box, double x, double y, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Press, release, double click, release.
void DoubleClickAt(platform::PictureBox& box, double x, double y, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace test_support
