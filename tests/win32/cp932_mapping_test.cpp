// Windows' own conversion of code page 932 against the checked-in mapping that the Linux
// converter is generated from: every single byte, every lead/trail pair, every UTF-16 unit, the
// rule cases and the round trip. Code page 932 is named, so the system's ANSI code page does not
// matter.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/Cp932Mapping.h"

namespace velmora::test {
namespace {

constexpr UINT kShiftJis = 932;

// MultiByteToWideChar without flags, as the profile functions read a file.
std::u16string Read(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(kShiftJis, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  ::MultiByteToWideChar(kShiftJis, 0, bytes.data(), size, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

// WideCharToMultiByte without best fit, as the Windows back end writes.
std::string Write(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0,
                                           nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length > 0 ? length : 0), '\0');
  ::WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), length, nullptr,
                        nullptr);
  return bytes;
}

TEST(Cp932Mapping, WindowsReadsEveryByteAndEveryPairAsTheMappingSays) {
  const Cp932Mapping& mapping = Cp932();
  Mismatches mismatches;
  for (unsigned first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    mismatches.Check(Hex(one), Hex(Read(one)), Hex(mapping.Read(one)));
    for (unsigned second = 0; second < 256; ++second) {
      const std::string two{static_cast<char>(first), static_cast<char>(second)};
      mismatches.Check(Hex(two), Hex(Read(two)), Hex(mapping.Read(two)));
    }
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.first();
}

TEST(Cp932Mapping, WindowsWritesEveryCharacterAsTheMappingSays) {
  const Cp932Mapping& mapping = Cp932();
  Mismatches mismatches;
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    if (unit >= 0xD800 && unit < 0xE000) continue;  // surrogates are no characters alone
    const std::u16string text(1, static_cast<char16_t>(unit));
    mismatches.Check(Hex(text), Hex(Write(text)), Hex(mapping.written[unit]));
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.first();
}

TEST(Cp932Mapping, WindowsFollowsTheRuleCases) {
  for (const auto& c : Cp932ReadCases()) {
    EXPECT_EQ(Hex(Read(c.bytes)), Hex(c.text)) << c.name;
  }
  for (const auto& c : Cp932WriteCases()) {
    EXPECT_EQ(Hex(Write(c.text)), Hex(c.bytes)) << c.name;
  }
}

TEST(Cp932Mapping, WindowsWritesBackEveryCodeTheMappingRoundTrips) {
  std::string all;
  for (const auto& code : Cp932().RoundTripCodes()) all += code;
  EXPECT_EQ(Write(Read(all)), all);
}

}  // namespace
}  // namespace velmora::test
