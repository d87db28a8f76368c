// Starting other programs: with an argument list, never a command line, so
// names with spaces or quotes reach the program unchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class ProcessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

}  // namespace platform
