// A thread for file work that may never come back: a file system whose server stopped answering
// holds a call in the kernel, where nothing can cancel it. The caller waits for each job only
// until its deadline and then leaves the thread to it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace velmora::platform::posix {

class FileWorker {
 public:
  using Clock = std::chrono::steady_clock;

  // What the thread runs. The worker holds it until it ends, so that a job left past its
  // deadline still has what it owns.
  class Job {
   public:
    virtual ~Job() = default;
    virtual void Run() = 0;
  };

  FileWorker();
  // Ends the thread when no job runs; a thread still held by a job is left running (detached):
  // the process ends without it.
  ~FileWorker();
  FileWorker(const FileWorker&) = delete;
  FileWorker& operator=(const FileWorker&) = delete;

  // Runs job on the worker's thread, one job at a time, and waits for it until deadline. True
  // when it ended in time (an exception it threw is thrown here). False when it did not: it
  // keeps running, so it must own everything it uses (copies, shared pointers), and from then
  // on the worker is stuck and every Run gives false at once without running its job.
  bool Run(std::shared_ptr<Job> job, Clock::time_point deadline);
  bool Run(std::function<void()> job, Clock::time_point deadline);

  // Whether a job outlived its deadline.
  bool Stuck() const { return stuck_; }
  // Waits until the job left past its deadline has ended (its file system answered again), at
  // most until `until`; true when no job is running.
  bool WaitForAbandoned(Clock::time_point until);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
  bool stuck_ = false;
};

}  // namespace velmora::platform::posix
