/*
 * Starts child and detached programs, waits for children while Qt's event loop keeps running, and
 * raises another program's window through the X11 window manager when built with XCB. Child starts
 * use posix_spawn with an argument vector; detached starts go through QProcess. SystemProcesses
 * forwards to these functions, while ScriptedProcesses records starts and raises, hands out ids 1,
 * 2, 3, ... and answers Wait from a queue of exit codes.
 */
#include "platform/services/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/files/files.h"
#include "platform/texts/qt_text.h"

#ifdef VARMO_HAVE_XCB
#include <xcb/xcb.h>
#endif

// posix_spawn is given this process's environment, so the child inherits it.
extern char** environ;

namespace platform {

std::int64_t StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::string file = program.string();
  std::vector<std::string> args;
  args.reserve(arguments.size() + 1);
  args.push_back(file);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers point into `args`, which is not changed again, so they stay valid through the
  // spawn call.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so `program` must be a path to the file; it returns an error
  // number instead of setting errno.
  const int err = ::posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ);
  if (err != 0) throw ProcessError("プログラム「" + PathText(program) + "」を起動できません: " + ErrorText(err));
  return pid;
}

int WaitForProcess(std::int64_t id, std::chrono::milliseconds interval) {
  // Ids of zero or below are refused, because waitpid would read them as any child or a process
  // group.
  if (id <= 0) throw ProcessError("終了を待つプログラムがありません");
  const pid_t pid = static_cast<pid_t>(id);
  while (true) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so the loop never blocks in it.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // E.g. a child ended by SIGKILL (9) yields 137.
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      continue;  // stopped or continued: still running
    }
    if (r < 0) {
      // Any error other than EINTR, such as an id that is not a child, throws.
      if (errno == EINTR) continue;
      throw ProcessError("プログラム（プロセス " + std::to_string(id) + "）の終了を待てません: " + ErrorText(errno));
    }
    // Events are processed only when a Qt application exists, so the wait also works without one.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(interval);
  }
}

std::int64_t StartDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  QStringList args;
  for (const std::string& a : arguments) args << ToQString(a);
  qint64 pid = 0;
  // An empty working directory starts the program in this process's current directory.
  if (!QProcess::startDetached(PathToQString(program), args, QString(), &pid)) {
    throw ProcessError("プログラム「" + PathText(program) + "」を起動できません");
  }
  return pid;
}

#ifdef VARMO_HAVE_XCB

namespace {

struct FreeDeleter {
  // xcb replies are allocated with malloc and must be released with free.
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  // only_if_exists is set, so a name the server has no atom for gives XCB_ATOM_NONE instead of
  // creating one.
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string TextProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  // Reads at most 4096 32-bit units; a reply of another type or not in 8-bit format gives an empty
  // text, which makes the caller fall back to another property.
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr));
  if (!reply || reply->type != type || reply->format != 8) return {};
  const int length = xcb_get_property_value_length(reply.get());
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
}

// Activates the first client window whose title `matches`.
template <class Matches>
bool RaiseMatching(Matches&& matches) {
  const char* display = std::getenv("DISPLAY");
  // An unset or empty DISPLAY means there is no X server to connect to, so nothing is tried.
  if (display == nullptr || *display == '\0') return false;
  int screenNo = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNo);
  // xcb_connect returns a connection object even on failure, and that object must still be
  // disconnected, so the owner is set before the error check.
  const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(c, xcb_disconnect);
  if (xcb_connection_has_error(c)) return false;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps to the screen number that DISPLAY selected; a number past the last screen returns false.
  for (int i = 0; i < screenNo && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) return false;
  const xcb_window_t root = it.data->root;

  const xcb_atom_t clientList = Atom(c, "_NET_CLIENT_LIST");
  const xcb_atom_t netWmName = Atom(c, "_NET_WM_NAME");
  const xcb_atom_t utf8String = Atom(c, "UTF8_STRING");
  const xcb_atom_t activeWindow = Atom(c, "_NET_ACTIVE_WINDOW");
  // Without these atoms the client list cannot be read and activation cannot be asked for.
  if (clientList == XCB_ATOM_NONE || activeWindow == XCB_ATOM_NONE) return false;

  XcbReply<xcb_get_property_reply_t> list(
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 65536), nullptr));
  if (!list || list->format != 32) return false;
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
  // The value length is in bytes; with 32-bit format, dividing by 4 gives the number of window
  // ids.
  const int count = xcb_get_property_value_length(list.get()) / 4;
  for (int i = 0; i < count; ++i) {
    const xcb_window_t w = windows[i];
    std::string name = netWmName != XCB_ATOM_NONE ? TextProperty(c, w, netWmName, utf8String) : std::string();
    // When _NET_WM_NAME is missing or empty, the older WM_NAME property of type STRING is tried.
    if (name.empty()) name = TextProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    if (!matches(name)) continue;
    // Ask the window manager to activate it, as a pager would (source 2), so
    // focus-stealing prevention lets it through.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = activeWindow;
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    // Besides the activation request, the window is restacked above its siblings directly.
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // A round trip before closing: the server may drop requests it had not
    // yet handled when the connection goes away.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Only the first matching window is raised; true means the requests were sent, not that the
    // window manager obeyed them.
    return true;
  }
  return false;
}

}  // namespace

bool RaiseWindowByTitle(const std::string& title) {
  return RaiseMatching([&](const std::string& name) { return name == title; });
}

bool RaiseWindowByTitlePrefix(const std::string& prefix) {
  // An empty prefix would match every window, so it is refused.
  if (prefix.empty()) return false;
  return RaiseMatching([&](const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; });
}

#else

bool RaiseWindowByTitle(const std::string&) { return false; }
bool RaiseWindowByTitlePrefix(const std::string&) { return false; }

#endif

// --- SystemProcesses -------------------------------------------------------------

std::int64_t SystemProcesses::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return StartProcess(program, arguments);
}

int SystemProcesses::Wait(std::int64_t id) { return WaitForProcess(id); }

std::int64_t SystemProcesses::StartDetached(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments) {
  return platform::StartDetached(program, arguments);
}

bool SystemProcesses::RaiseWindow(const std::string& title) { return RaiseWindowByTitle(title); }

bool SystemProcesses::RaiseWindowWithPrefix(const std::string& prefix) { return RaiseWindowByTitlePrefix(prefix); }

// --- ScriptedProcesses -----------------------------------------------------------

ScriptedProcesses& ScriptedProcesses::ExitCode(int code) {
  exitCodes_.push_back(code);
  return *this;
}

ScriptedProcesses& ScriptedProcesses::FailNextStart() {
  failNext_ = true;
  return *this;
}

std::int64_t ScriptedProcesses::Record(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                       bool detached) {
  // The failure flag covers only the next start, detached or not, and nothing is recorded for it.
  if (failNext_) {
    failNext_ = false;
    throw ProcessError("プログラム「" + PathText(program) + "」を起動できません: " + ErrorText(ENOENT));
  }
  starts_.push_back(Started{program, arguments, detached, false});
  // The id is the record's 1-based position, which Wait uses to find it again.
  return static_cast<std::int64_t>(starts_.size());
}

std::int64_t ScriptedProcesses::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return Record(program, arguments, false);
}

std::int64_t ScriptedProcesses::StartDetached(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments) {
  return Record(program, arguments, true);
}

int ScriptedProcesses::Wait(std::int64_t id) {
  if (id < 1 || id > static_cast<std::int64_t>(starts_.size())) {
    throw ProcessError("cannot wait for process " + std::to_string(id) + ": not started");
  }
  Started& started = starts_[static_cast<std::size_t>(id - 1)];
  // A detached start or a second Wait on the same id throws, as a real child can be reaped only
  // once.
  if (started.detached || started.waited) {
    throw ProcessError("cannot wait for process " + std::to_string(id) + ": not a child waiting to be reaped");
  }
  started.waited = true;
  // Exit codes are handed out in the order Wait calls come, not tied to a particular id.
  if (exitCodes_.empty()) return 0;
  const int code = exitCodes_.front();
  exitCodes_.pop_front();
  return code;
}

bool ScriptedProcesses::RaiseWindow(const std::string& title) {
  raised_.push_back(title);
  // Both raise calls only record and answer raiseFinds; no window is searched.
  return raiseFinds;
}

bool ScriptedProcesses::RaiseWindowWithPrefix(const std::string& prefix) {
  raisedPrefixes_.push_back(prefix);
  return raiseFinds;
}

}  // namespace platform
