// Environment writes made while the start-up prefetch reads the environment wait until it has
// ended, whoever makes them (Qt's qputenv and qunsetenv, the C library's own calls), and a
// reader hammered by writers on other threads never reads a torn environment.
#include <gtest/gtest.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/QtStartup.h"

namespace velmora::platform::qt {
namespace {

using namespace std::chrono_literals;

TEST(EnvironmentReaders, EveryWriterWaitsForThePrefetch) {
  struct Case {
    const char* name;
    void (*write)();
  };
  const Case cases[] = {
      {"setenv", [] { ::setenv("VELMORA_TEST_ENV", "1", 1); }},
      {"unsetenv", [] { ::unsetenv("VELMORA_TEST_ENV"); }},
      {"putenv", [] { ::putenv(const_cast<char*>("VELMORA_TEST_ENV=2")); }},
      {"qputenv", [] { qputenv("VELMORA_TEST_ENV", "3"); }},
      {"qunsetenv", [] { qunsetenv("VELMORA_TEST_ENV"); }},
  };
  for (const Case& c : cases) {
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    StartupPrefetch prefetch([&] {
      started = true;
      std::this_thread::sleep_for(300ms);
      ended = true;
    });
    while (!started) std::this_thread::yield();
    c.write();
    EXPECT_TRUE(ended) << c.name << " went through while the prefetch ran";
  }
  ::unsetenv("VELMORA_TEST_ENV");
}

TEST(EnvironmentReaders, AWriteOnThePrefetchsOwnThreadGoesThrough) {
  std::atomic<bool> wrote{false};
  {
    StartupPrefetch prefetch([&] {
      ::setenv("VELMORA_TEST_OWN", "1", 1);
      wrote = true;
    });
  }
  EXPECT_TRUE(wrote);
  EXPECT_STREQ(std::getenv("VELMORA_TEST_OWN"), "1");
  ::unsetenv("VELMORA_TEST_OWN");
}

// Writers that add and remove many variables (each add may move the environment's array) while
// the prefetch reads every variable again and again: without the wait this crashes, or reads a
// value that was never written, within a few thousand rounds.
TEST(EnvironmentReaders, AReaderNeverMeetsAWriter) {
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::atomic<bool> torn{false};
  std::vector<std::thread> writers;
  {
    StartupPrefetch prefetch([&] {
      const auto until = std::chrono::steady_clock::now() + 500ms;
      while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 64; ++i) {
          const char* value = std::getenv(("VELMORA_TEST_V" + std::to_string(i)).c_str());
          if (value != nullptr && std::string(value) != "v") torn = true;
        }
        ++reads;
      }
    });
    for (int w = 0; w < 2; ++w) {
      writers.emplace_back([&, w] {
        for (int round = 0; !stop; ++round) {
          const std::string name = "VELMORA_TEST_V" + std::to_string((round * 2 + w) % 64);
          ::setenv(name.c_str(), "v", 1);
          ::unsetenv(name.c_str());
        }
      });
    }
  }
  stop = true;
  for (std::thread& writer : writers) writer.join();
  EXPECT_FALSE(torn);
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace velmora::platform::qt
