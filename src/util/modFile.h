// Path and command-line helpers: folder separators, quoting, short names, splitting.
#pragma once

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace velmora::modFile {

// Appends a backslash to the path unless it already ends in one; returns the path.
std::u16string& AppendPathSeparator(std::u16string& strPath);

// The name in double quotes, its own double quotes doubled, when it holds a comma or a blank.
std::u16string QuoteFileName(std::u16string_view strFileName);

// The platform's short form of the path, else QuoteFileName of the path.
std::u16string GetShortFileName(platform::Platform& platform, std::u16string_view strFileName);

// The text behind the last backslash, or the empty text when there is none.
std::u16string ExtractFileName(std::u16string_view strPath);

// The text up to and including the last backslash, or the empty text when there is none.
std::u16string ExtractDirectory(std::u16string_view strPath);

// The program part of a command template; its arguments go to strArguments.
std::u16string SplitCommandLine(std::u16string_view strCommandLine, std::u16string& strArguments);

}  // namespace velmora::modFile
