// The versions of the file that the store crash helper commits, shared with the test that
// checks them: version v of every key, and the exact bytes of the file after commit v.
#pragma once

#include <string>

namespace velmora::test::store_versions {

constexpr int kKeys = 400;

inline std::string Key(int i) {
  return "K" + std::to_string(i);
}

// Lengths change with the version, so a torn write cannot pass for another version.
inline std::string Value(int version, int i) {
  return std::to_string(version) + "-" +
         std::string(static_cast<size_t>(8 + (version * 7 + i) % 60),
                     static_cast<char>('a' + (version + i) % 26));
}

// The file after commit v: every commit rewrites the same keys in the same order.
inline std::string Content(int version) {
  std::string out = "[S]\r\nVersion=" + std::to_string(version) + "\r\n";
  for (int i = 0; i < kKeys; ++i) out += Key(i) + "=" + Value(version, i) + "\r\n";
  return out;
}

}  // namespace velmora::test::store_versions
