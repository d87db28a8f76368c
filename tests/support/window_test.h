// The base of the window tests and the helpers they drive windows with.
#pragma once

#include <gtest/gtest.h>

#include <Qt>
#include <filesystem>
#include <functional>

#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/services.h"
#include "tests/support/run_to_end.h"
#include "tests/support/temp_folder.h"

class QTimer;

namespace platform {
class PictureBox;
}

namespace test_support {

// The one QApplication of a test process, offscreen unless QT_QPA_PLATFORM
// names another platform. Created on first use and kept to the end.
void EnsureApplication();

// Window tests derive from this. Each test gets
// - the application (a QApplication) and a fresh temporary folder, which is
//   also the program folder;
// - a scripted prompter, file dialogs, processes and navigator, bundled in
//   `services_` for the window's constructor (the yield callback does nothing);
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
