// Texts for failure messages.
#include "support/Print.h"

#include "platform/common/Utf8.h"

namespace velmora::test {

// Builds readable text for failure messages: UTF-16 is converted through Utf8, and both UTF-16
// forms of Show end in the std::string one, which adds the brackets and escapes.
std::string Utf8(std::u16string_view text) {
  return velmora::text::ToUtf8(text);
}

std::string Show(const std::vector<std::u16string>& texts) {
  std::vector<std::string> bytes;
  for (const std::u16string& text : texts) bytes.push_back(Utf8(text));
  return Show(bytes);
}

std::string Show(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    out += '[';
    for (char c : text) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        out += c;
      }
    }
    out += ']';
  }
  // An empty list gives "(none)", while a list holding one empty string gives "[]".
  return out.empty() ? "(none)" : out;
}

std::string Show(std::u16string_view text) {
  return Show(std::vector<std::u16string>{std::u16string(text)});
}

}  // namespace velmora::test
