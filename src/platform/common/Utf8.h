// UTF-8 <-> UTF-16, the one converter of every layer: for the texts Linux hands over as UTF-8
// (argv, file names, environment), the files the store writes in UTF-8, and the tests' prints.
#pragma once

#include <string>
#include <string_view>

namespace velmora::text {

// Appends the code point c in UTF-8; a surrogate gets its three-byte form (as WTF-8 keeps one).
void AppendUtf8(std::string& out, char32_t c);
// The text in UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// The UTF-8 bytes as UTF-16; an invalid byte becomes U+FFFD.
std::u16string FromUtf8(std::string_view bytes);

}  // namespace velmora::text
