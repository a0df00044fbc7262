// The desktop's recent files behind a deadline: answers pass through as they are, and a service
// that stops answering (a home on a hung server) holds no call past the deadline, after which
// nothing is offered or remembered and adds fail, at once.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/DeadlineRecentFiles.h"

namespace velmora::platform::posix {
namespace {

using namespace std::chrono_literals;

// Answers as given; while `hang` is unset each call waits for it.
class SlowRecent : public RecentFiles {
 public:
  std::shared_future<void> hang;
  int calls = 0;
  bool Remembers() override {
    Wait();
    return true;
  }
  RecentResult AddToRecentDocs(std::u16string_view, std::u16string_view file) override {
    Wait();
    lastAdded = std::u16string(file);
    return RecentResult::kAdded;
  }
  std::vector<std::u16string> RecentDocsOf(std::u16string_view program, size_t) override {
    Wait();
    return {std::u16string(program) + u"/a", std::u16string(program) + u"/b"};
  }
  std::u16string lastAdded;

 private:
  void Wait() {
    ++calls;
    if (hang.valid()) hang.wait();
  }
};

TEST(DeadlineRecentFiles, AnswersPassThrough) {
  SlowRecent inner;
  DeadlineRecentFiles recent(inner, 2s);
  EXPECT_TRUE(recent.Remembers());
  EXPECT_EQ(recent.AddToRecentDocs(u"prog", u"報告.txt"), RecentResult::kAdded);
  EXPECT_EQ(inner.lastAdded, u"報告.txt");
  EXPECT_EQ(recent.RecentDocsOf(u"prog", 5), (std::vector<std::u16string>{u"prog/a", u"prog/b"}));
  EXPECT_FALSE(recent.Abandoned());
}

TEST(DeadlineRecentFiles, AHungServiceHoldsNoCallPastTheDeadline) {
  std::promise<void> release;
  auto inner = std::make_unique<SlowRecent>();
  inner->hang = release.get_future().share();
  {
    DeadlineRecentFiles recent(*inner, 300ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(recent.RecentDocsOf(u"prog", 5).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the call waited past its deadline";
    EXPECT_TRUE(recent.Abandoned());
    // From then on every call answers at once, without reaching the hung service.
    EXPECT_FALSE(recent.Remembers());
    EXPECT_EQ(recent.AddToRecentDocs(u"prog", u"x.txt"), RecentResult::kWriteFailed);
    EXPECT_EQ(inner->calls, 1);
    release.set_value();
    // The call left running ends once the service answers, and writes into nothing of ours.
    for (int i = 0; i < 100 && recent.Abandoned(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(recent.Abandoned());
  }
}

}  // namespace
}  // namespace velmora::platform::posix
