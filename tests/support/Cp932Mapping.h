// Code page 932's checked-in mapping (src/platform/posix/codepage/cp932/cp932.txt) read for
// tests, what Windows makes of any bytes by it, and the cases where Windows' rules matter most; the
// Linux converter is compared with these, and so is Windows' own conversion under Wine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::test {

struct Cp932Mapping {
  // Each byte read on its own: its character, or none for a lead byte.
  std::array<std::optional<char16_t>, 256> single;
  // The pairs with a character, by lead * 256 + trail, and those of them read only.
  std::unordered_map<uint16_t, char16_t> pairs;
  std::set<uint16_t> oneWay;
  // What each UTF-16 unit is written as: the bytes of its code, or "?".
  std::vector<std::string> written;

  bool IsLead(unsigned char byte) const { return !single[byte].has_value(); }
  // The bytes as Windows reads them by the mapping's rules: a lead byte takes the next byte
  // but NUL as its trail; a pair without a line, or a lead byte without a trail, is U+30FB.
  std::u16string Read(std::string_view bytes) const;
  // Every character's code that reads and writes back as the same bytes: the single bytes
  // but lead bytes, and the pairs but those read only.
  std::vector<std::string> RoundTripCodes() const;
};

// The mapping, read once; throws std::runtime_error when the file is missing or malformed.
const Cp932Mapping& Cp932();

struct Cp932ReadCase {
  const char* name;
  std::string bytes;
  std::u16string text;
};
struct Cp932WriteCase {
  const char* name;
  std::u16string text;
  std::string bytes;
};

// Bytes as "81 45" and UTF-16 text as "U+30FB U+0041", for failure messages.
std::string Hex(std::string_view bytes);
std::string Hex(std::u16string_view text);

// Collects the inputs whose conversion differs from what is expected, so that a wrong table
// gives one failure naming the first few rather than thousands.
class Mismatches {
 public:
  void Check(const std::string& input, const std::string& got, const std::string& expected);
  int count() const { return count_; }
  const std::string& first() const { return first_; }

 private:
  int count_ = 0;
  std::string first_;
};

// Bytes that Windows reads in its own way: unassigned pairs, lead bytes before bytes that
// cannot be trails, lead bytes at the end, the single-byte extras.
std::vector<Cp932ReadCase> Cp932ReadCases();
// Characters with several codes, which Windows writes with one of them, and characters the
// code page lacks.
std::vector<Cp932WriteCase> Cp932WriteCases();

}  // namespace velmora::test
