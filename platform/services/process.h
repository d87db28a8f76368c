// Starting other programs: with an argument list, never a command line, so
// names with spaces or quotes reach the program unchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/error.h"

namespace platform {

class ProcessError : public common::Error {
 public:
  using common::Error::Error;
};

// Starts `program` with `arguments` as a child of this process and returns its
// process id. The child must be waited for with WaitForProcess. Throws
// ProcessError when the program cannot be started (missing, not executable).
std::int64_t StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Waits until the child `id` (from StartProcess) has ended, polling every
// `interval` and running the Qt event loop between polls, so the windows stay
// alive (and their handlers can run) while the other program works. Returns
// its exit code, or 128 + the signal number when a signal ended it. Throws
// ProcessError when `id` is not a child of this process.
int WaitForProcess(std::int64_t id, std::chrono::milliseconds interval = std::chrono::milliseconds(100));

// Starts `program` with `arguments` on its own (it outlives this process and
// is never waited for) and returns its process id. Throws ProcessError when it
// cannot be started.
std::int64_t StartDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Brings the top-level window whose title is exactly `title` to the front.
// Works on an X11 display (through the window manager); returns false when
// there is no such window or the window system gives no way to do it (Wayland,
// no display).
bool RaiseWindowByTitle(const std::string& title);
// The same for the first top-level window whose title begins with `prefix`
// (not empty), for a program whose caption carries changing details after a
// fixed start.
bool RaiseWindowByTitlePrefix(const std::string& prefix);

// The same four calls behind one interface, so a window's starts can be seen
// (and answered) by tests.
class Processes {
 public:
  virtual ~Processes() = default;
  virtual std::int64_t Start(const std::filesystem::path& program, const std::vector<std::string>& arguments) = 0;
  virtual int Wait(std::int64_t id) = 0;
  virtual std::int64_t StartDetached(const std::filesystem::path& program,
                                     const std::vector<std::string>& arguments) = 0;
  virtual bool RaiseWindow(const std::string& title) = 0;
  virtual bool RaiseWindowWithPrefix(const std::string& prefix) = 0;
};

// The programs': the free functions above (Wait polls every 100 ms).
class SystemProcesses : public Processes {
 public:
  std::int64_t Start(const std::filesystem::path& program, const std::vector<std::string>& arguments) override;
  int Wait(std::int64_t id) override;
  std::int64_t StartDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) override;
  bool RaiseWindow(const std::string& title) override;
  bool RaiseWindowWithPrefix(const std::string& prefix) override;
};

// Tests: records every start and raise and starts nothing. Starts get the ids
// 1, 2, 3, ...; Wait returns the exit code queued for the start (0 when none
// was queued) and throws ProcessError for an id it never gave; RaiseWindow
// answers `raiseFinds`, and so does RaiseWindowWithPrefix, which records the
// prefix in RaisedPrefixes().
class ScriptedProcesses : public Processes {
 public:
  struct Started {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    bool detached = false;
    bool waited = false;

    bool operator==(const Started&) const = default;
  };

  // Queues the exit code of the next start that is waited for.
  ScriptedProcesses& ExitCode(int code);
  // A start that fails as a missing program does (Start throws ProcessError).
  ScriptedProcesses& FailNextStart();
  bool raiseFinds = false;

  std::int64_t Start(const std::filesystem::path& program, const std::vector<std::string>& arguments) override;
  int Wait(std::int64_t id) override;
  std::int64_t StartDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) override;
  bool RaiseWindow(const std::string& title) override;
  bool RaiseWindowWithPrefix(const std::string& prefix) override;

  const std::vector<Started>& Starts() const { return starts_; }
  const std::vector<std::string>& Raised() const { return raised_; }
  const std::vector<std::string>& RaisedPrefixes() const { return raisedPrefixes_; }

 private:
  std::int64_t Record(const std::filesystem::path& program, const std::vector<std::string>& arguments, bool detached);

  std::vector<Started> starts_;
  std::vector<std::string> raised_;
  std::vector<std::string> raisedPrefixes_;
  std::deque<int> exitCodes_;
  bool failNext_ = false;
};

}  // namespace platform
