// Raising a window by its title, on a private X server where this test plays
// the window manager and watches what it is asked to do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/services/process.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Interns the name, creating the atom if it does not exist, and returns 0 when no reply comes. The
// reply is allocated by xcb and must be released with free.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
  std::free(reply);
  return atom;
}

// Each test gets its own Xvfb server, a connection that later acts as the window manager, and
// DISPLAY pointed at that server. TearDown undoes all three.
class FakeDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // The server picks a free display and writes its number to the pipe.
    int fds[2];
    // Close-on-exec keeps both ends out of every child except where cleared below.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETFD, 0);  // the server inherits the write end
    // -displayfd makes the server choose a free display and write its number to that descriptor.
    // TCP listening is off.
    xvfb_ = StartProcess("/usr/bin/Xvfb",
                         {"-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", "320x240x24"});
    ::close(fds[1]);
    // Our write end was closed just above, so if the server dies before writing, the read ends at
    // EOF with an empty number.
    std::string number;
    char ch = 0;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "the X server did not start";
    display_ = ":" + number;
    // Retries for up to 500 × 20ms = 10s. xcb_connect returns an object even on failure, and that
    // object must still be passed to xcb_disconnect.
    for (int i = 0; i < 500 && c_ == nullptr; ++i) {
      std::this_thread::sleep_for(20ms);
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      if (xcb_connection_has_error(c) == 0) {
        c_ = c;
      } else {
        xcb_disconnect(c);
      }
    }
    ASSERT_NE(c_, nullptr) << "the X server did not start";
    // Windows are created under, and properties set on, the first screen's root.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // The previous value is saved so TearDown can restore or unset it.
    const char* old = std::getenv("DISPLAY");
    if (old != nullptr) oldDisplay_ = old;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }

  void TearDown() override {
    if (oldDisplay_) {
      ::setenv("DISPLAY", oldDisplay_->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
    if (c_ != nullptr) xcb_disconnect(c_);
    // xvfb_ stays 0 if SetUp failed before starting the server. Waiting after SIGTERM reaps the
    // child.
    if (xvfb_ > 0) {
      ::kill(static_cast<pid_t>(xvfb_), SIGTERM);
      WaitForProcess(xvfb_, 10ms);
    }
  }

  xcb_window_t Window(const std::string& title) {
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Format 8 with the length in bytes, so multibyte titles are counted by their UTF-8 size.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom(c_, "_NET_WM_NAME"), Atom(c_, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    return w;
  }

  // The _NET_ACTIVE_WINDOW request that reached the window manager, if any.
  std::optional<xcb_window_t> ActivationRequest() {
    // Polls for about 100 × 10ms = 1s and returns the first _NET_ACTIVE_WINDOW client message,
    // freeing every event it reads.
    const xcb_atom_t active = Atom(c_, "_NET_ACTIVE_WINDOW");
    for (int i = 0; i < 100; ++i) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        std::optional<xcb_window_t> found;
        // Masking with 0x7f clears the flag that marks events delivered through SendEvent.
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
          if (m->type == active) found = m->window;
        }
        std::free(e);
        if (found) return found;
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  std::string display_;
  std::optional<std::string> oldDisplay_;
  std::int64_t xvfb_ = 0;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

TEST_F(FakeDesktop, RaiseAsksTheWindowManagerToActivateTheWindowWithExactlyThatTitle) {
  const xcb_window_t longer = Window("延焼シミュレーション（結果）");
  const xcb_window_t target = Window("延焼シミュレーション");
  const xcb_window_t list[] = {longer, target};
  // A window manager announces what it supports, which creates the atom.
  const xcb_atom_t supported[] = {Atom(c_, "_NET_ACTIVE_WINDOW")};
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom(c_, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1, supported);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom(c_, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 2, list);
  // Holding SubstructureRedirect on the root makes this connection the window manager, so
  // activation requests sent to the root reach it. Only one client may hold it, hence the checked
  // request.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  ASSERT_EQ(xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask)), nullptr);
  // Flushing makes sure the server holds the windows and properties before the raise looks for
  // them.
  xcb_flush(c_);

  EXPECT_TRUE(RaiseWindowByTitle("延焼シミュレーション"));
  EXPECT_EQ(ActivationRequest(), target);

  // A prefix of the longer title is not an exact match, and an empty title matches nothing.
  EXPECT_FALSE(RaiseWindowByTitle("延焼シミュレーション（"));
  EXPECT_FALSE(RaiseWindowByTitle(""));
  // Neither failed raise sent a request.
  EXPECT_EQ(ActivationRequest(), std::nullopt);
}

TEST_F(FakeDesktop, RaiseByPrefixActivatesTheFirstWindowWhoseTitleBeginsWithIt) {
  const xcb_window_t other = Window("データ作成");
  const xcb_window_t target = Window("火災延焼シミュレーションVarmo Ver2.12.0.0 ( 町 )");
  const xcb_window_t list[] = {other, target};
  const xcb_atom_t supported[] = {Atom(c_, "_NET_ACTIVE_WINDOW")};
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom(c_, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1, supported);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom(c_, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 2, list);
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  ASSERT_EQ(xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask)), nullptr);
  xcb_flush(c_);

  // The title is longer than the string, so the exact search fails.
  EXPECT_FALSE(RaiseWindowByTitle("火災延焼シミュレーションVarmo"));
  EXPECT_EQ(ActivationRequest(), std::nullopt);
  // The first listed window does not begin with the prefix, so the second is activated.
  EXPECT_TRUE(RaiseWindowByTitlePrefix("火災延焼シミュレーションVarmo"));
  EXPECT_EQ(ActivationRequest(), target);
  // Text found inside a title but not at its start does not count.
  EXPECT_FALSE(RaiseWindowByTitlePrefix("Varmo"));
  EXPECT_FALSE(RaiseWindowByTitlePrefix(""));
  EXPECT_EQ(ActivationRequest(), std::nullopt);
}

}  // namespace
}  // namespace platform
