// The worker's hand-over: a job posted under a mutex, its end awaited with a deadline. A burst
// of calls (a load reads a history entry by entry) spins briefly on both sides instead of
// sleeping between calls, so that a call costs little more than it does on the caller's thread.
#include "platform/posix/store/FileWorker.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace velmora::platform::posix {
namespace {

enum Phase : int { kIdle, kPosted, kDone };

// How long each side spins before it sleeps on the condition variable.
constexpr auto kCallerSpin = std::chrono::microseconds(50);
constexpr auto kWorkerSpin = std::chrono::microseconds(200);

template <typename Ready>
bool SpinFor(std::chrono::microseconds spin, Ready&& ready) {
  const auto until = FileWorker::Clock::now() + spin;
  do {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
    }
  } while (FileWorker::Clock::now() < until);
  return ready();
}

}  // namespace

struct FileWorker::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<int> phase{kIdle};
  bool quit = false;  // under mutex
  std::shared_ptr<FileWorker::Job> job;
  std::exception_ptr failure;
};

FileWorker::FileWorker() : state_(std::make_shared<State>()) {
  // The thread holds the state itself: it may outlive this object.
  thread_ = std::thread([state = state_] {
    for (;;) {
      if (!SpinFor(kWorkerSpin, [&] { return state->phase.load() == kPosted; })) {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->quit || state->phase.load() == kPosted; });
        if (state->phase.load() != kPosted) return;  // quit
      }
      std::shared_ptr<Job> job = std::move(state->job);
      try {
        job->Run();
      } catch (...) {
        state->failure = std::current_exception();
      }
      job = nullptr;  // what the job held goes with it, before the caller hears of the end
      {
        std::lock_guard lock(state->mutex);
        state->phase.store(kDone);
      }
      state->changed.notify_all();
    }
  });
}

FileWorker::~FileWorker() {
  {
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
  }
  state_->changed.notify_all();
  if (stuck_ && state_->phase.load() != kDone) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

namespace {

class FunctionJob : public FileWorker::Job {
 public:
  explicit FunctionJob(std::function<void()> work) : work_(std::move(work)) {}
  void Run() override { work_(); }

 private:
  std::function<void()> work_;
};

}  // namespace

bool FileWorker::WaitForAbandoned(Clock::time_point until) {
  if (!stuck_) return true;
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_until(lock, until, [&] { return state_->phase.load() == kDone; });
}

bool FileWorker::Run(std::function<void()> job, Clock::time_point deadline) {
  return Run(std::make_shared<FunctionJob>(std::move(job)), deadline);
}

bool FileWorker::Run(std::shared_ptr<Job> job, Clock::time_point deadline) {
  if (stuck_) return false;
  state_->job = std::move(job);
  {
    std::lock_guard lock(state_->mutex);
    state_->phase.store(kPosted);
  }
  state_->changed.notify_all();
  auto done = [&] { return state_->phase.load() == kDone; };
  if (!SpinFor(kCallerSpin, done)) {
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_until(lock, deadline, done)) {
      stuck_ = true;
      return false;
    }
  }
  state_->phase.store(kIdle);
  if (state_->failure) std::rethrow_exception(std::exchange(state_->failure, nullptr));
  return true;
}

}  // namespace velmora::platform::posix
