// An in-memory per-user settings store that records deletions.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/UserSettings.h"

namespace velmora::fakes {

// Holds settings in a map under application, section and key, with names compared exactly, case
// included. Saving replaces an earlier value, reading records the address whether or not it is
// found, and deleting takes the entry out before noting it.
class FakeUserSettings : public platform::UserSettings {
 public:
  using Address = std::tuple<std::u16string, std::u16string, std::u16string>;
  std::map<Address, std::u16string> values;
  std::vector<Address> deleted;
  std::vector<Address> reads;

  void SaveSetting(std::u16string_view appName, std::u16string_view section,
                   std::u16string_view key, std::u16string_view setting) override {
    values[Key(appName, section, key)] = std::u16string(setting);
  }
  std::u16string GetSetting(std::u16string_view appName, std::u16string_view section,
                            std::u16string_view key, std::u16string_view defaultValue) override {
    reads.push_back(Key(appName, section, key));
    // Uses the address just recorded, so the lookup and the record cannot differ.
    auto it = values.find(reads.back());
    return it == values.end() ? std::u16string(defaultValue) : it->second;
  }
  void DeleteSetting(std::u16string_view appName, std::u16string_view section,
                     std::u16string_view key) override {
    auto address = Key(appName, section, key);
    // Deleting an absent setting throws before the record is made, so deleted lists successful
    // deletions only.
    if (values.erase(address) == 0) throw std::invalid_argument("no such setting");
    deleted.push_back(address);
  }

 private:
  // Builds the tuple in one place, so saving, reading and deleting agree on the order of its
  // parts.
  static Address Key(std::u16string_view a, std::u16string_view s, std::u16string_view k) {
    return {std::u16string(a), std::u16string(s), std::u16string(k)};
  }
};

}  // namespace velmora::fakes
