#include "platform/services/navigator.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include <string>
#include <vector>

#include "tests/support/window_test.h"

namespace platform {
namespace {

class ScriptedNavigatorTest : public test_support::WindowTest {};

// The tests' navigator records what a window asked for and never builds the
// window (building it would run its load).
TEST_F(ScriptedNavigatorTest, RecordsRequestsWithoutBuildingWindows) {
  ScriptedNavigator& navigator = navigator_;
  int built = 0;
  const WindowFactory make = [&] {
    ++built;
    return std::make_unique<QWidget>();
  };
  QWidget ownerWindow, selfWindow;
  QWidget* owner = &ownerWindow;
  QWidget* self = &selfWindow;
  navigator.Close(self);
  navigator.ShowModal("Form5", make, owner);
  navigator.Show("Form1", make);
  navigator.Quit();
  using K = ScriptedNavigator::Kind;
  EXPECT_EQ(
      navigator.Requests(),
      (std::vector<ScriptedNavigator::Request>{
          {K::Close, "", self}, {K::ShowModal, "Form5", owner}, {K::Show, "Form1", nullptr}, {K::Quit, "", nullptr}}));
  EXPECT_EQ(navigator.Shown(), (std::vector<std::string>{"Form5", "Form1"}));
  EXPECT_TRUE(navigator.QuitRequested());
  EXPECT_EQ(built, 0);
}

}  // namespace
}  // namespace platform
