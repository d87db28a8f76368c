#include "platform/widgets/qt_navigator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/window_test.h"

namespace platform {
namespace {

// A window that refuses its close box, as some of the programs' windows do.
class RefusesCloseBox : public QWidget {
 protected:
  void closeEvent(QCloseEvent* event) override {
    if (event->spontaneous()) event->ignore();
  }
};

class QtNavigatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::EnsureApplication(); }

  // A factory whose window runs `whileShown` once its modal loop is running.
  template <typename Window = QWidget>
  WindowFactory Make(std::function<void(QWidget*)> whileShown, QPointer<QWidget>* made = nullptr) {
    return [whileShown, made]() -> std::unique_ptr<QWidget> {
      auto window = std::make_unique<Window>();
      if (made != nullptr) *made = window.get();
      QWidget* w = window.get();
      QTimer::singleShot(0, w, [w, whileShown] { whileShown(w); });
      return window;
    };
  }

  QtNavigator navigator_;
  std::vector<std::string> log_;
};

// A step closes itself and opens the next one modally over the start screen;
// the first ShowModal returns once the whole chain has closed.
TEST_F(QtNavigatorTest, ShowModalWaitsForTheWindowAndTheWindowsItOpens) {
  QWidget owner;
  owner.show();
  QPointer<QWidget> form4, form5;
  navigator_.ShowModal("Form4",
                       Make(
                           [&](QWidget* w) {
                             log_.push_back("Form4 shown");
                             EXPECT_EQ(w->objectName(), "Form4");
                             EXPECT_EQ(w->parentWidget(), &owner);
                             EXPECT_TRUE(w->isWindow());
                             EXPECT_EQ(QApplication::activeModalWidget(), w);
                             navigator_.Close(w);
                             navigator_.ShowModal("Form5",
                                                  Make(
                                                      [&](QWidget* w5) {
                                                        log_.push_back("Form5 shown");
                                                        EXPECT_FALSE(w->isVisible())
                                                            << "Form4 was closed before Form5 opened";
                                                        navigator_.Close(w5);
                                                      },
                                                      &form5),
                                                  &owner);
                             log_.push_back("Form5 returned");
                           },
                           &form4),
                       &owner);
  log_.push_back("Form4 returned");
  EXPECT_EQ(log_, (std::vector<std::string>{"Form4 shown", "Form5 shown", "Form5 returned", "Form4 returned"}));
  EXPECT_TRUE(form4.isNull() && form5.isNull()) << "a closed modal window is destroyed";
}

// Closing from code is not spontaneous, so it passes a window that refuses its
// close box.
TEST_F(QtNavigatorTest, ClosingFromCodeWorksPastARefusedCloseBoxAndSelfDeletionIsSafe) {
  QPointer<QWidget> refusing;
  navigator_.ShowModal("Form4", Make<RefusesCloseBox>([&](QWidget* w) { navigator_.Close(w); }, &refusing), nullptr);
  EXPECT_TRUE(refusing.isNull());

  // A window that deletes itself on closing, or is deleted by its code.
  navigator_.ShowModal("Form6", Make([](QWidget* w) {
                         w->setAttribute(Qt::WA_DeleteOnClose);
                         w->close();
                       }),
                       nullptr);
  navigator_.ShowModal("Form7", Make([](QWidget* w) { delete w; }), nullptr);
  // A factory that builds nothing shows nothing.
  navigator_.ShowModal(
      "Form8", [] { return std::unique_ptr<QWidget>(); }, nullptr);
}

TEST_F(QtNavigatorTest, ShowReturnsAtOnceAndTheWindowGoesWhenClosed) {
  QPointer<QWidget> shown;
  navigator_.Show("Form1", [&] {
    auto w = std::make_unique<QWidget>();
    shown = w.get();
    return w;
  });
  ASSERT_FALSE(shown.isNull());
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->objectName(), "Form1");
  navigator_.Close(shown);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull());
}

// A step window opens the last window over itself, and that one ends the
// program; the exit code says whether every loop returned and nothing was
// shown afterwards.
int QuitFromANestedWindow() {
  test_support::EnsureApplication();
  QtNavigator navigator;
  bool innerShown = false;
  bool builtAfterQuit = false;
  navigator.ShowModal(
      "Form8",
      [&] {
        auto outer = std::make_unique<QWidget>();
        QTimer::singleShot(0, outer.get(), [&] {
          navigator.ShowModal(
              "Form9",
              [&] {
                auto inner = std::make_unique<QWidget>();
                innerShown = true;
                QTimer::singleShot(0, inner.get(), [&] { navigator.Quit(); });
                return inner;
              },
              nullptr);
        });
        return outer;
      },
      nullptr);
  navigator.ShowModal(
      "Form1",
      [&] {
        builtAfterQuit = true;
        return std::make_unique<QWidget>();
      },
      nullptr);
  return innerShown && navigator.Quitting() && !builtAfterQuit ? 0 : 1;
}

// Ending the program leaves every window's loop, the outer ones included, and
// shows nothing more. Run in a child process: the application cannot run an
// event loop again after it.
TEST(QtNavigatorDeathTest, QuitLeavesEveryLoopAndShowsNothingMore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(QuitFromANestedWindow()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
