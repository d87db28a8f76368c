// Work shared out among threads. Every thread the programs start for their
// own work is one of a fixed set, started on first use and kept for the life
// of the process: at most WorkThreads() - 1 of them, beside the thread that
// asks. A call hands its parts to those threads and does parts itself too, so
// it never waits for a thread to come free: parts no thread takes are done by
// the caller. A call made from within a part (a file parsed in parts while
// other files are read) shares the same threads, so the process never runs
// more of its own threads than that, however the calls nest.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform {

// The threads work is shared among at once, the caller's included: the CPUs
// the process may run on (its CPU affinity, taken at the first call), at most
// 8 (at least 1).
int WorkThreads();

// Thrown in a child made by fork() for work a thread of the parent had begun
// when the child was made: that thread is not in the child, and the work,
// maybe half done, cannot be finished there (see Task::Get).
class TaskLost : public std::runtime_error {
 public:
  TaskLost();
};

// Calls work(0) .. work(parts - 1), at once on the caller's thread and on the
// threads of the set that are free, and returns when all are done. Parts are
// taken in order of their number; those no thread of the set takes (all busy,
// none to be had, no memory to hand them over) are done by the caller. Every
// part runs to its end even when another throws; then the exception of the
// lowest-numbered part that threw is rethrown. (Called in a part and forked
// there, the child throws TaskLost when threads of the parent had taken parts.)
// Nothing is allocated to hand the parts over.
template <class Work>
void RunTogether(std::size_t parts, Work&& work);

namespace parallel_detail {

void RunParts(std::size_t parts, void (*call)(const void* work, std::size_t part), const void* work);

struct TaskState;
// Hands `work` (which throws nothing) to the thread set; when it cannot, the
// task is kept for its waiter to do.
std::shared_ptr<TaskState> Queue(std::function<void()> work);
// Waits for the task's end. A task no thread has begun is done here when
// `run`, else dropped. False, at once, for a task that never ends here: a
// thread of the parent was running it when this process was made by fork().
bool Settle(TaskState& task, bool run) noexcept;
// Keeps a task that never ends here for the life of the process, so that
// nothing it works on is destroyed under the work.
void Abandon(std::shared_ptr<TaskState> task) noexcept;

}  // namespace parallel_detail

template <class Work>
void RunTogether(std::size_t parts, Work&& work) {
  using Callable = std::remove_reference_t<Work>;
  parallel_detail::RunParts(
      parts, [](const void* w, std::size_t part) { (*const_cast<Callable*>(static_cast<const Callable*>(w)))(part); },
      std::addressof(work));
}

// One piece of work handed to the thread set, for a result taken later.
template <class R>
class Task {
 public:
  Task() = default;
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept {
    Drop();
    state_ = std::move(other.state_);
    result_ = std::move(other.result_);
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  // A task no thread has begun is dropped; one under way is waited for.
  ~Task() { Drop(); }

  bool Valid() const { return state_ != nullptr; }

  // Waits for the work, doing it on this thread when no thread has begun it,
  // and returns its result or rethrows its exception. The task is then empty.
  // In a child made by fork(), a task that a thread of the parent was running
  // at the fork throws TaskLost: it is not run again (it may have done part of
  // its work, and may hold what the vanished thread held), nor waited for.
  // Dropping such a task does not wait either.
  R Get() {
    if (!parallel_detail::Settle(*state_, true)) {
      parallel_detail::Abandon(std::move(state_));
      result_.reset();
      throw TaskLost();
    }
    state_.reset();
    const std::shared_ptr<Result> result = std::move(result_);
    if (result->error) std::rethrow_exception(result->error);
    if constexpr (!std::is_void_v<R>) return std::move(*result->value);
  }

 private:
  template <class Work>
  friend auto StartTask(Work work) -> Task<std::invoke_result_t<Work&>>;

  struct Result {
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr error;
  };

  void Drop() noexcept {
    if (state_ && !parallel_detail::Settle(*state_, false)) parallel_detail::Abandon(std::move(state_));
    state_.reset();
    result_.reset();
  }

  std::shared_ptr<parallel_detail::TaskState> state_;
  std::shared_ptr<Result> result_;
};

// Starts `work` (copyable, called once with no arguments) on a thread of the
// set, or leaves it for Get() when no thread takes it first.
template <class Work>
auto StartTask(Work work) -> Task<std::invoke_result_t<Work&>> {
  using R = std::invoke_result_t<Work&>;
  Task<R> task;
  auto result = std::make_shared<typename Task<R>::Result>();
  task.result_ = result;
  task.state_ = parallel_detail::Queue([result, work = std::move(work)]() mutable noexcept {
    try {
      if constexpr (std::is_void_v<R>) {
        work();
        result->value.emplace(true);
      } else {
        result->value.emplace(work());
      }
    } catch (...) {
      result->error = std::current_exception();
    }
  });
  return task;
}

}  // namespace platform
