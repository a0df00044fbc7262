// How the launcher's texts go into the settings file so that they come back exactly.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The form in which the store gives a value back exactly: it removes the blanks around a value
// and one pair of matching quotes around all of it, so such a value goes in double quotes.
std::u16string StoredForm(std::u16string_view value);

}  // namespace velmora
