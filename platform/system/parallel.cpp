#include "platform/system/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace platform {

TaskLost::TaskLost()
    : std::runtime_error("作業スレッドが実行中だった処理は、fork() で分かれた子プロセスでは終えられません。") {}

namespace {

constexpr unsigned kMostThreads = 8;

// The parts of one RunTogether call.
struct Batch {
  Batch(std::size_t parts, void (*call)(const void*, std::size_t), const void* work)
      : parts(parts), call(call), work(work) {}

  const std::size_t parts;
  void (*const call)(const void*, std::size_t);
  const void* const work;
  std::atomic<std::size_t> next{0};
  int helpers = 0;  // threads of the set doing its parts; under the set's mutex
  std::mutex failureLock;
  std::size_t failedPart = SIZE_MAX;
  std::exception_ptr failure;  // of part failedPart, the lowest that threw

  // Takes and does parts until none is left.
  void RunParts() noexcept {
    for (std::size_t k = next.fetch_add(1); k < parts; k = next.fetch_add(1)) {
      try {
        call(work, k);
      } catch (...) {
        const std::lock_guard hold(failureLock);
        if (k < failedPart) {
          failedPart = k;
          failure = std::current_exception();
        }
      }
    }
  }
};

}  // namespace

namespace parallel_detail {

class ThreadSet;

struct TaskState {
  enum class Stage { Waiting, Running, Done };
  std::function<void()> work;
  ThreadSet* set = nullptr;  // the set it was handed to, when it was
  Stage stage = Stage::Waiting;
};

// The threads and the work handed to them: batches whose parts are not all
// taken, and tasks no thread has begun, in the order they came.
class ThreadSet {
 public:
  // The process's set; null when the machine has one core or no set can be
  // had (then every call does its work itself).
  static ThreadSet* Get() noexcept;

  // Hands the batch's parts to the threads; false when none can take them.
  bool Offer(Batch& batch) noexcept {
    std::size_t wake = 0;
    {
      const std::lock_guard hold(mutex_);
      if (!Grow()) return false;
      try {
        queue_.push_back({&batch, nullptr});
      } catch (...) {
        return false;
      }
      wake = std::min(batch.parts - 1, threads_.size());
    }
    for (std::size_t k = 0; k < wake; ++k) wake_.notify_one();
    return true;
  }

  // Takes the batch back (its parts are all taken) and waits until the
  // threads that took some are done with them. False when some were taken by
  // threads of the parent of this process, made by fork() meanwhile: those
  // parts are never done here.
  bool Withdraw(Batch& batch) noexcept {
    std::unique_lock lock(mutex_);
    Remove({&batch, nullptr});
    if (left_) return batch.helpers == 0;
    settled_.wait(lock, [&] { return batch.helpers == 0; });
    return true;
  }

  bool Offer(TaskState& task) noexcept {
    {
      const std::lock_guard hold(mutex_);
      if (!Grow()) return false;
      try {
        queue_.push_back({nullptr, &task});
      } catch (...) {
        return false;
      }
      task.set = this;
    }
    wake_.notify_one();
    return true;
  }

  // False for a task a thread of the parent was running when this process
  // was made by fork(): it never ends here.
  bool Settle(TaskState& task, bool run) noexcept {
    std::unique_lock lock(mutex_);
    if (task.stage == TaskState::Stage::Waiting) {
      Remove({nullptr, &task});
      if (!run) {
        task.stage = TaskState::Stage::Done;
        return true;
      }
      task.stage = TaskState::Stage::Running;
      lock.unlock();
      task.work();
      lock.lock();
      task.stage = TaskState::Stage::Done;
      return true;
    }
    if (left_) return task.stage == TaskState::Stage::Done;
    settled_.wait(lock, [&] { return task.stage == TaskState::Stage::Done; });
    return true;
  }

 private:
  struct Entry {
    Batch* batch;
    TaskState* task;
    bool operator==(const Entry&) const = default;
  };

  explicit ThreadSet(int size) : size_(static_cast<std::size_t>(size)) {
    threads_.reserve(size_);
    const std::lock_guard hold(mutex_);
    Grow();
  }

  // Starts the threads not yet started (none could be, or no memory for
  // one, at an earlier try); true when there is at least one. Under the mutex.
  bool Grow() noexcept {
    while (threads_.size() < size_) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (...) {
        break;
      }
    }
    return !threads_.empty();
  }

  friend void BeforeFork() noexcept;
  friend void AfterForkInParent() noexcept;
  friend void AfterForkInChild() noexcept;

  void Remove(const Entry& entry) noexcept {
    const auto at = std::find(queue_.begin(), queue_.end(), entry);
    if (at != queue_.end()) queue_.erase(at);
  }

  // A thread of the set: does what is handed over, first come first.
  void Serve() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      const Entry entry = queue_.front();
      if (TaskState* const task = entry.task) {
        queue_.pop_front();
        task->stage = TaskState::Stage::Running;
        lock.unlock();
        task->work();
        lock.lock();
        task->stage = TaskState::Stage::Done;
        settled_.notify_all();
        continue;
      }
      Batch& batch = *entry.batch;
      if (batch.next.load() >= batch.parts) {
        queue_.pop_front();  // every part taken: its caller waits for the rest
        continue;
      }
      ++batch.helpers;
      lock.unlock();
      batch.RunParts();
      lock.lock();
      if (--batch.helpers == 0) settled_.notify_all();
    }
  }

  const std::size_t size_;
  // In a child made by fork(): the set is the parent's, without its threads.
  // Set in the child's only thread before anything else runs there.
  bool left_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;     // work was handed over
  std::condition_variable settled_;  // a task ended, or a batch lost a helper
  std::deque<Entry> queue_;
  std::vector<std::thread> threads_;
};

// The process's set. Never destroyed: its threads wait for work until the
// process ends. A child made by fork() has none of its threads: the child
// leaves the set and does all its work on its own thread (a child of a process
// with threads had best start none; it is there to do one thing and end, or to
// start a program). The fork takes place with the set's mutex held by the
// forking thread, so the queue and the tasks' stages are whole in the child;
// there the mutex is let go and the set marked as left, so that nothing in
// the child waits on its condition variables (whose waiters were the parent's
// threads) for threads that are not there. What the child finds of the tasks
// handed to the set (see Settle): one done is done; one no thread began is
// done by the child's Get() or dropped, as any such task; one a thread was
// running cannot end in the child, its work maybe half done: Get() throws
// TaskLost and dropping it does not wait.
std::mutex gSetLock;  // over the making of a set and over a fork
std::atomic<ThreadSet*> gSet{nullptr};
ThreadSet* gLeft = nullptr;  // the parent's set, in a child: kept, never used
bool gForkHandled = false;
std::atomic<bool> gForked{false};  // in a child made by fork()

void BeforeFork() noexcept {
  gSetLock.lock();
  if (ThreadSet* const set = gSet.load()) set->mutex_.lock();
}
void AfterForkInParent() noexcept {
  if (ThreadSet* const set = gSet.load()) set->mutex_.unlock();
  gSetLock.unlock();
}
void AfterForkInChild() noexcept {
  gLeft = gSet.exchange(nullptr);
  if (gLeft != nullptr) {
    gLeft->left_ = true;
    gLeft->mutex_.unlock();
  }
  gForked = true;
  gSetLock.unlock();
}

ThreadSet* ThreadSet::Get() noexcept {
  if (WorkThreads() < 2) return nullptr;
  if (ThreadSet* const set = gSet.load(std::memory_order_acquire)) return set;
  const std::lock_guard hold(gSetLock);
  if (ThreadSet* const set = gSet.load()) return set;
  if (gForked) return nullptr;
  if (!gForkHandled) gForkHandled = ::pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
  if (!gForkHandled) return nullptr;  // no memory: tried again at the next call
  try {
    ThreadSet* const set = new ThreadSet(WorkThreads() - 1);
    gSet.store(set, std::memory_order_release);
    return set;
  } catch (...) {
    return nullptr;  // likewise
  }
}

std::shared_ptr<TaskState> Queue(std::function<void()> work) {
  auto task = std::make_shared<TaskState>();
  task->work = std::move(work);
  if (ThreadSet* const set = ThreadSet::Get()) set->Offer(*task);
  return task;
}

bool Settle(TaskState& task, bool run) noexcept {
  if (task.set != nullptr) return task.set->Settle(task, run);
  // Never handed over: done here, or dropped.
  if (task.stage != TaskState::Stage::Waiting) return true;
  if (run) task.work();
  task.stage = TaskState::Stage::Done;
  return true;
}

void Abandon(std::shared_ptr<TaskState> task) noexcept {
  // Kept for good: the thread that is not here may have left its work's
  // objects (captured by the work, or its result) half changed, and
  // destroying them could fail.
  static std::mutex lock;
  static auto* const kept = new std::vector<std::shared_ptr<TaskState>>;
  const std::lock_guard hold(lock);
  try {
    kept->push_back(std::move(task));
  } catch (...) {
    new (std::nothrow) std::shared_ptr<TaskState>(std::move(task));  // no room in the list: let go of it unreferenced
  }
}

}  // namespace parallel_detail

namespace {

// The CPUs this process may run on (its affinity, which a user or a container
// may narrow to fewer than the machine has); the machine's when it cannot be read.
unsigned UsableCpus() noexcept {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* const set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    const bool read = ::sched_getaffinity(0, bytes, set) == 0;
    const int error = errno;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return static_cast<unsigned>(count);
    if (error != EINVAL) break;  // EINVAL: the machine has more CPUs than the set holds
  }
  return std::thread::hardware_concurrency();
}

}  // namespace

int WorkThreads() {
  static const int threads = static_cast<int>(std::clamp<unsigned>(UsableCpus(), 1, kMostThreads));
  return threads;
}

namespace parallel_detail {

void RunParts(std::size_t parts, void (*call)(const void* work, std::size_t part), const void* work) {
  if (parts == 0) return;
  Batch batch(parts, call, work);
  ThreadSet* const set = parts > 1 ? ThreadSet::Get() : nullptr;
  const bool offered = set != nullptr && set->Offer(batch);
  batch.RunParts();
  if (offered && !set->Withdraw(batch)) throw TaskLost();
  if (batch.failure) std::rethrow_exception(batch.failure);
}

}  // namespace parallel_detail

}  // namespace platform
