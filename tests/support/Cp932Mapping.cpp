// Reads the checked-in mapping of code page 932; the tables of Windows' rules.
#include "support/Cp932Mapping.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::test {
namespace {

// Turns the text table of code page 932 into lookup maps and decodes bytes by them, giving tests
// something to compare a converter with. Cp932 runs Load once and hands out the same constant
// mapping; Load throws rather than return a table with gaps or contradictions, and Read and
// RoundTripCodes build on those checks. The case lists are literals and do not come from the
// table. Hex and Mismatches turn differences into short failure text.
constexpr char16_t kDefaultChar = u'\u30FB';

std::filesystem::path MappingFile() {
  // This file is tests/support/Cp932Mapping.cpp of the source tree.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "src" /
         "platform" / "posix" / "codepage" / "cp932" / "cp932.txt";
}

unsigned ParseHex(const std::string& field, size_t digits, const std::string& where) {
  if (field.size() != digits + 2 || field.compare(0, 2, "0x") != 0) {
    throw std::runtime_error(where + ": not a hex number of " + std::to_string(digits) +
                             " digits: " + field);
  }
  size_t used = 0;
  const unsigned long value = std::stoul(field.substr(2), &used, 16);
  // stoul stops at the first character that is no hex digit without failing, so "0x8G" gives used
  // = 1 and is refused here.
  if (used != digits) throw std::runtime_error(where + ": not a hex number: " + field);
  return static_cast<unsigned>(value);
}

Cp932Mapping Load() {
  const std::filesystem::path file = MappingFile();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Cp932Mapping mapping;
  // Units that no line writes keep this "?", which is the expected output for characters the code
  // page lacks.
  mapping.written.assign(0x10000, "?");
  std::array<bool, 256> seen{};
  std::vector<bool> writtenSeen(0x10000, false);
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    if (line.empty() || line[0] == '#') continue;
    const std::string where = file.filename().string() + ":" + std::to_string(lineNumber);
    std::istringstream fields(line);
    std::string code, value, flag, extra;
    // A missing field leaves its string empty, so value tells of too few fields and extra of too
    // many.
    fields >> code >> value >> flag >> extra;
    if (value.empty() || !extra.empty() || (!flag.empty() && flag != "ONEWAY")) {
      throw std::runtime_error(where + ": malformed line: " + line);
    }
    // The length of the code decides its kind: "0x81" is a single byte, "0x8145" a pair with lead
    // 0x81.
    const bool single = code.size() == 4;
    const unsigned number = ParseHex(code, single ? 2 : 4, where);
    const unsigned lead = single ? number : number >> 8;
    if (single) {
      if (seen[lead] || !flag.empty()) throw std::runtime_error(where + ": bad single byte");
      seen[lead] = true;
      // The entry in single stays empty, which is how IsLead knows a lead byte. A pair is accepted
      // only after this line for its lead, so the table must list lead bytes before their pairs.
      if (value == "LEAD") continue;
    } else if (!seen[lead] || mapping.single[lead]) {
      throw std::runtime_error(where + ": a pair whose lead byte is none");
    }
    const auto c = static_cast<char16_t>(ParseHex(value, 4, where));
    std::string bytes(1, static_cast<char>(lead));
    if (single) {
      mapping.single[lead] = c;
    } else {
      if (!mapping.pairs.emplace(static_cast<uint16_t>(number), c).second) {
        throw std::runtime_error(where + ": the pair twice");
      }
      // A read-only pair is decoded but leaves written alone: its character belongs to another
      // code, and going on would set off the "written two ways" check.
      if (!flag.empty()) {
        mapping.oneWay.insert(static_cast<uint16_t>(number));
        continue;
      }
      bytes += static_cast<char>(number & 0xFF);
    }
    if (writtenSeen[c]) throw std::runtime_error(where + ": a character written two ways");
    writtenSeen[c] = true;
    mapping.written[c] = bytes;
  }
  // Read dereferences single for each byte that is not a lead, so a byte without a line must not
  // pass as a lead byte.
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!seen[byte]) throw std::runtime_error(file.string() + ": a single byte is missing");
  }
  // This waits until the whole table is read, because the line that writes the character may come
  // after the read-only one.
  for (uint16_t pair : mapping.oneWay) {
    if (!writtenSeen[mapping.pairs.at(pair)]) {
      throw std::runtime_error(file.string() + ": a read-only pair's character is never written");
    }
  }
  return mapping;
}

}  // namespace

std::u16string Cp932Mapping::Read(std::string_view bytes) const {
  std::u16string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!IsLead(byte)) {
      // Bytes below 0x80 are widened like the others, through the table.
      text += *single[byte];
    } else if (i + 1 < bytes.size() && bytes[i + 1] != '\0') {
      // The trail is consumed even when the pair turns out to have no character: 81 0D 0A gives
      // U+30FB and then only the line feed.
      const auto trail = static_cast<unsigned char>(bytes[++i]);
      const auto found = pairs.find(static_cast<uint16_t>(byte << 8 | trail));
      text += found != pairs.end() ? found->second : kDefaultChar;
    } else {
      // Reached at the end of the input or before NUL; i stays on the lead byte, so a NUL is read
      // next as a character of its own.
      text += kDefaultChar;
    }
  }
  return text;
}

std::vector<std::string> Cp932Mapping::RoundTripCodes() const {
  std::vector<std::string> codes;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!IsLead(static_cast<unsigned char>(byte))) codes.emplace_back(1, static_cast<char>(byte));
  }
  // The map is unordered, so callers must not count on the order of the pairs.
  for (const auto& [pair, c] : pairs) {
    if (!oneWay.count(pair))
      codes.push_back({static_cast<char>(pair >> 8), static_cast<char>(pair)});
  }
  return codes;
}

const Cp932Mapping& Cp932() {
  // Built on the first call; if Load throws, the next call tries again.
  static const Cp932Mapping mapping = Load();
  return mapping;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned loop variable keeps b >> 4 within 0 to 15; a negative char would index outside
  // kDigits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string Hex(std::u16string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t c : text) {
    if (!out.empty()) out += ' ';
    out += "U+";
    // Takes four bits at a time from the top, so U+30FB gives 3, 0, F, B with leading zeros kept.
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 15];
  }
  return out;
}

void Mismatches::Check(const std::string& input, const std::string& got,
                       const std::string& expected) {
  if (got == expected) return;
  // Every mismatch is counted, but only the first ten add text.
  if (++count_ <= 10) first_ += "\n  " + input + ": " + got + ", expected " + expected;
}

// Literals are split where a hex escape would swallow a following letter such as "A", and the s
// suffix keeps embedded NULs that a plain literal would end at.
std::vector<Cp932ReadCase> Cp932ReadCases() {
  using namespace std::string_literals;
  return {
      {"single-byte extras", "\x80\xA0\xFD\xFE\xFF", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
      {"unassigned pair, then ASCII",
       "\xEC\xE5"
       "A",
       u"\u30FBA"},
      {"unassigned pair with trail 0x7F",
       "a\x81\x7F"
       "b",
       u"a\u30FBb"},
      {"half-width katakana, then a lead byte before '('", "\xB1\xE2(", u"\uFF71\u30FB"},
      {"lead byte before a blank", "\x81 b", u"\u30FBb"},
      {"lead byte before CR LF takes the CR", "\x81\r\n", u"\u30FB\n"},
      {"lead byte before 0xFD",
       "\x81\xFD"
       "A",
       u"\u30FBA"},
      {"lead byte before a lead byte", "\x81\x81@", u"\uFF1D@"},
      {"lead byte before NUL keeps the NUL", "a\x81\0b\0\0"s, u"a\u30FB\0b\0\0"s},
      {"lone lead byte at the end", "\x95\x5C\x95", u"\u8868\u30FB"},
      {"only a lead byte", "\xE0", u"\u30FB"},
      {"NEC row 13", "\x87\x40\x87\x54\x87\x90", u"\u2460\u2160\u2252"},
      {"NEC-selected IBM extensions", "\xED\x40\xEE\xEF\xEE\xF9", u"\u7E8A\u2170\uFFE2"},
      {"IBM extensions", "\xFA\x40\xFA\x5C\xFC\x4B", u"\u2170\u7E8A\u9ED1"},
      {"user-defined area, first and last", "\xF0\x40\xF9\xFC", u"\uE000\uE757"},
      {"unassigned pair in the IBM rows", "\xFC\x4C", u"\u30FB"},
  };
}

// Several characters here have more than one code: U+2252 is written 81 E0, although the read
// cases also decode 87 90 to it.
std::vector<Cp932WriteCase> Cp932WriteCases() {
  return {
      {"single-byte extras", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", "\x80\xA0\xFD\xFE\xFF"},
      {"the default character itself", u"\u30FB", "\x81\x45"},
      {"JIS X 0208 before NEC row 13", u"\u2252\u2261\u222B", "\x81\xE0\x81\xDF\x81\xE7"},
      {"JIS X 0208 before NEC row 13 and IBM", u"\u2235\uFFE2", "\x81\xE6\x81\xCA"},
      {"NEC row 13 before IBM", u"\u2160\u2116\u3231", "\x87\x54\x87\x82\x87\x8A"},
      {"IBM before NEC-selected", u"\u2170\u7E8A\uFFE4", "\xFA\x40\xFA\x5C\xFA\x55"},
      {"user-defined area", u"\uE000\uE757", "\xF0\x40\xF9\xFC"},
      {"wave dash and minus as Windows maps them", u"\uFF5E\uFF0D", "\x81\x60\x81\x7C"},
      {"look-alikes the code page lacks", u"\u00A2\u00A3\u00AC\u2016\u2212\u301C\u00A5", "???????"},
      {"private use beyond the user-defined area", u"\uE758\uF8EF", "??"},
  };
}

}  // namespace velmora::test
