/*
 * Supplies the Qt side of the window tests. EnsureApplication makes the one offscreen
 * QApplication, and ScenePrompter records what the screen shows before it passes each box on.
 * WindowTest ties the scripted services to a watchdog for each test and to a check at the end of
 * each test. The mouse helpers turn picture pixels into widget positions and deliver the events
 * straight to a picture box.
 */
#include "tests/support/window_test.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/widgets/application_setup.h"
#include "platform/widgets/picture_box.h"

namespace test_support {

void EnsureApplication() {
  // Any existing application, even one made elsewhere, is kept, and SetUpApplication is not run
  // again.
  if (QCoreApplication::instance() != nullptr) return;
  // Must come before the QApplication is made, since the platform is chosen then; a platform the
  // caller has set is left alone.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Static because QApplication keeps referring to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "varmo_window_tests";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends; tearing Qt down during static destruction is not safe.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  platform::SetUpApplication();
}

namespace {

std::string Describe(QWidget* modal) {
  std::string text = std::string(modal->metaObject()->className()) + " \"" + modal->windowTitle().toStdString() + "\"";
  if (auto* box = qobject_cast<QMessageBox*>(modal)) text += ": " + box->text().toStdString();
  return text;
}

}  // namespace

void ScenePrompter::Record(const std::string& text) {
  BoxScene scene;
  scene.text = text;
  if (const QCursor* cursor = QGuiApplication::overrideCursor()) scene.pointer = cursor->shape();
  for (const QWidget* widget : watched_) {
    bool closed = false;
    // A Close request for the widget counts as hiding it, so visible means shown and not closed
    // through the navigator.
    for (const auto& request : navigator_.Requests())
      closed |= request.kind == platform::ScriptedNavigator::Kind::Close && request.window == widget;
    scene.watched.push_back({widget->objectName().toStdString(), widget->isVisible() && !closed, widget->isEnabled()});
  }
  scenes_.push_back(std::move(scene));
}

platform::MsgResult ScenePrompter::MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                                          const std::string& title) {
  // Recorded before the box is passed on, so the scene is kept even when the prompter throws.
  Record(text);
  return prompter_.MsgBox(text, buttons, icon, title);
}

std::optional<std::string> ScenePrompter::InputBox(const std::string& prompt, const std::string& title,
                                                   const std::string& defaultText) {
  Record(prompt);
  return prompter_.InputBox(prompt, title, defaultText);
}

WindowTest::WindowTest()
    : programFolder_(temp_.Path()), services_{scenes_, dialogs_, processes_, programFolder_, navigator_, [] {}} {}

WindowTest::~WindowTest() = default;

void WindowTest::SetUp() {
  EnsureApplication();
  watchdog_ = new QTimer();
  // Fires only while an event loop runs, such as a modal dialog's exec; rejecting the dialog ends
  // that loop so the test can go on.
  watchdog_->setInterval(50);
  QObject::connect(watchdog_, &QTimer::timeout, [] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    ADD_FAILURE() << "an unexpected modal window came up: " << Describe(modal);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  });
  watchdog_->start();
}

void WindowTest::TearDown() {
  // Deleted before the check, so the timer cannot fire after the test's windows are gone.
  delete watchdog_;
  watchdog_ = nullptr;
  CheckScripts();
}

void WindowTest::CheckScripts() {
  for (const std::string& what : prompter_.Unexpected()) ADD_FAILURE() << what;
  for (const std::string& what : dialogs_.Unexpected()) ADD_FAILURE() << what;
  // Leftover prompts are reported only when nothing unexpected was already reported; ExpectNoMore
  // throws, and the exception becomes a failure.
  if (prompter_.Unexpected().empty() && prompter_.Remaining() > 0) {
    try {
      prompter_.ExpectNoMore();
    } catch (const platform::UnexpectedPrompt& e) {
      ADD_FAILURE() << e.what();
    }
  }
  if (dialogs_.Unexpected().empty() && dialogs_.Remaining() > 0) {
    ADD_FAILURE() << dialogs_.Remaining() << " expected file dialog(s) never came";
  }
  // Assigning fresh objects in place keeps valid the references that scenes_ and services_ hold to
  // these members.
  prompter_ = platform::ScriptedPrompter();
  dialogs_ = platform::ScriptedFileDialogs();
  scenes_.Clear();
}

namespace {

void Send(platform::PictureBox& box, QEvent::Type type, double x, double y, Qt::MouseButton button,
          Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
  // The border width is added so that (0, 0) is the picture's first pixel; negative positions land
  // on the frame.
  const QPointF at(x + box.BorderWidth(), y + box.BorderWidth());
  QMouseEvent event(type, at, box.mapToGlobal(at), button, held, modifiers);
  // sendEvent delivers the event at once, so the box's handlers have run when the helper returns.
  QApplication::sendEvent(&box, &event);
}

}  // namespace

void PressAt(platform::PictureBox& box, double x, double y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  Send(box, QEvent::MouseButtonPress, x, y, button, button, modifiers);
}

void MoveTo(platform::PictureBox& box, double x, double y, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
  Send(box, QEvent::MouseMove, x, y, Qt::NoButton, held, modifiers);
}

void ReleaseAt(platform::PictureBox& box, double x, double y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  Send(box, QEvent::MouseButtonRelease, x, y, button, Qt::NoButton, modifiers);
}

void ClickAt(platform::PictureBox& box, double x, double y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  PressAt(box, x, y, button, modifiers);
  ReleaseAt(box, x, y, button, modifiers);
}

void DoubleClickAt(platform::PictureBox& box, double x, double y, Qt::MouseButton button,
                   Qt::KeyboardModifiers modifiers) {
  ClickAt(box, x, y, button, modifiers);
  // Matches the order in which Qt delivers a double click: press, release, double click, release.
  Send(box, QEvent::MouseButtonDblClick, x, y, button, button, modifiers);
  ReleaseAt(box, x, y, button, modifiers);
}

}  // namespace test_support
