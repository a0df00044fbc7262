// The names that every part of the program shares: its title and its settings file's name.
#pragma once

namespace velmora {

inline constexpr char16_t kAppTitle[] = u"Velmora";
inline constexpr char16_t kSettingsFileName[] = u"VLM.INI";

}  // namespace velmora
