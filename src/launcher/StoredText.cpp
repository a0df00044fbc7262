// Values in the form the store gives back exactly.
#include "launcher/StoredText.h"

#include "platform/common/Text.h"

namespace velmora {

std::u16string StoredForm(std::u16string_view value) {
  bool wrap = !value.empty() && (text::IsBlank(value.front()) || text::IsBlank(value.back()));
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    wrap = true;
  }
  if (!wrap) return std::u16string(value);
  std::u16string quoted = u"\"";
  quoted += value;
  quoted += u'"';
  return quoted;
}

}  // namespace velmora
