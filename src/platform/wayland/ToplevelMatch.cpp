// Telling a toplevel of the started program by its app id and title.
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/wayland/ToplevelWatch.h"

namespace velmora::platform::wayland {
namespace {

// Compares names with a toplevel's app id and title after lowering both sides. Lower works byte by
// byte through tolower, and ToplevelMatches returns at the first name that fits.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

bool ToplevelMatches(std::string_view appId, std::string_view title,
                     const std::vector<std::string>& names) {
  const std::string id = Lower(appId);
  const size_t dot = id.rfind('.');
  const std::string lastPart = dot == std::string::npos ? id : id.substr(dot + 1);
  const std::string heading = Lower(title);
  for (const std::string& rawName : names) {
    const std::string name = Lower(rawName);
    // An empty name would count as the beginning of every title.
    if (name.empty()) continue;
    if (id == name || lastPart == name) return true;
    // The character after the name must not be a letter or digit: "less" fits "less notes.txt" but
    // not "lesson", where an "o" follows.
    if (heading.compare(0, name.size(), name) == 0 &&
        (heading.size() == name.size() ||
         !std::isalnum(static_cast<unsigned char>(heading[name.size()])))) {
      return true;
    }
  }
  return false;
}

}  // namespace velmora::platform::wayland
