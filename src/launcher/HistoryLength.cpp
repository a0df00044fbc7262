// The history-length text as OK reads it.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "launcher/frmMain.h"

namespace velmora {

namespace {

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

// Checks the syntax by hand while building a plain ASCII copy for std::from_chars, so " +.5e1 " is
// read as "0.5e1" and gives 5. Negative numbers are returned as they are; nullopt means the text
// is no number or does not fit.
std::optional<int32_t> ParseHistoryLength(std::u16string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && text[i] == u' ') ++i;
  };
  skipBlanks();
  std::string normal;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    // std::from_chars takes a leading minus but no plus, so a plus is skipped without being
    // copied.
    if (text[i] == u'-') normal += '-';
    ++i;
  }
  std::string intDigits, fracDigits;
  while (i < n && IsDigit(text[i])) intDigits += static_cast<char>(text[i++]);
  if (i < n && text[i] == u'.') {
    ++i;
    while (i < n && IsDigit(text[i])) fracDigits += static_cast<char>(text[i++]);
  }
  // One side of the point may be empty ("5." or ".5"), but not both.
  if (intDigits.empty() && fracDigits.empty()) return std::nullopt;
  normal += intDigits.empty() ? "0" : intDigits;
  if (!fracDigits.empty()) normal += "." + fracDigits;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    std::string exponent;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
      if (text[i] == u'-') exponent += '-';
      ++i;
    }
    // Counted after the sign, so "1e-" is refused as having no exponent digits.
    size_t digitsStart = exponent.size();
    while (i < n && IsDigit(text[i])) exponent += static_cast<char>(text[i++]);
    if (exponent.size() == digitsStart) return std::nullopt;
    normal += "e" + exponent;
  }
  skipBlanks();
  if (i != n) return std::nullopt;

  double value = 0;
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (error != std::errc() || end != normal.data() + normal.size()) return std::nullopt;
  double rounded = std::nearbyint(value);  // the default rounding mode: half to even
  // Tested after rounding and before the cast, which is undefined for a value outside int32_t:
  // 2147483647.4 passes, 2147483647.5 rounds up and is refused.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
  return static_cast<int32_t>(rounded);
}

}  // namespace velmora
