// Store calls that must not reach the file system: the deadline store answers a read on its
// caller's thread when the store can answer it from memory (a read batch's checked image), and
// sends it to its worker only when it needs the file. Each file access of a read checks first.
#pragma once

namespace velmora::platform::posix {

// Thrown by a store call made inside a MemoryOnlyCall at its first file access, before it has
// touched any file or changed what its answer depends on; the call is then made again where
// files may be used (the worker, with its deadline).
struct NeedsFile {};

// Marks the calls on this thread, for its lifetime, as ones that must not reach a file.
class MemoryOnlyCall {
 public:
  MemoryOnlyCall() : outer_(active_) { active_ = true; }
  ~MemoryOnlyCall() { active_ = outer_; }
  MemoryOnlyCall(const MemoryOnlyCall&) = delete;
  MemoryOnlyCall& operator=(const MemoryOnlyCall&) = delete;

  static bool Active() { return active_; }

 private:
  static inline thread_local bool active_ = false;
  bool outer_;
};

// Called before a read opens, looks at or reads a file (or its folder).
inline void BeforeFileAccess() {
  if (MemoryOnlyCall::Active()) throw NeedsFile{};
}

}  // namespace velmora::platform::posix
