#pragma once

#include <exception>
#include <utility>

namespace common {

// Runs `restore` when the scope that holds the guard is left by an exception,
// and does nothing when the scope ends normally. It stands for the pattern
// "try { change } catch (...) { restore; throw; }": the exception goes on
// unchanged. A failure of `restore` itself is swallowed, so that the error
// that left the scope is the one reported.
template <class Restore>
class RestoreOnFailure {
 public:
  explicit RestoreOnFailure(Restore restore)
      : restore_(std::move(restore)), exceptionsAtStart_(std::uncaught_exceptions()) {}
  ~RestoreOnFailure() {
    if (std::uncaught_exceptions() <= exceptionsAtStart_) return;
    try {
      restore_();
    } catch (...) {
    }
  }
  RestoreOnFailure(const RestoreOnFailure&) = delete;
  RestoreOnFailure& operator=(const RestoreOnFailure&) = delete;

 private:
  Restore restore_;
  int exceptionsAtStart_;
};

}  // namespace common
