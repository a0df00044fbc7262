// A model of how cmd.exe reads the command of "cmd /S /C "..."": the percent step, then quotes,
// carets and operators. The tests check the interpreter form against it; the Wine tests check the
// same forms against the real cmd.exe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

struct CmdReading {
  std::u16string passedOn;    // what the started program's command line becomes
  bool operatorSeen = false;  // an unescaped & | < > ( ) outside quotes
};

inline std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

// The percent step on a command line: %NAME% (or %NAME:...%) of a defined variable is replaced by
// its value, letter case aside, inside quotes too, and the value is not read again; anything else
// keeps its %. Where a name is not defined the scan goes on at the next character, which finds
// every match that any reading could. The variables of defined expand to {NAME}, those of
// fileValues (VELMORA_FILE1, ...) to their values.
inline std::u16string ExpandPercent(std::u16string_view line,
                                    const std::vector<std::u16string>& defined,
                                    const std::vector<std::u16string>& fileValues) {
  std::u16string out;
  for (size_t at = 0; at < line.size();) {
    if (line[at] == u'%') {
      const size_t close = line.find(u'%', at + 1);
      if (close != std::u16string_view::npos) {
        std::u16string_view name = line.substr(at + 1, close - at - 1);
        name = name.substr(0, name.find(u':'));
        const std::u16string lower = Lower(name);
        bool fileValue = false;
        for (size_t n = 0; n < fileValues.size(); ++n) {
          if (lower == u"velmora_file" + Lower(std::u16string(1, char16_t(u'1' + n)))) {
            out += fileValues[n];
            fileValue = true;
          }
        }
        if (fileValue) {
          at = close + 1;
          continue;
        }
        const bool found = !name.empty() &&
                           std::any_of(defined.begin(), defined.end(),
                                       [&](const std::u16string& d) { return Lower(d) == lower; });
        if (found) {
          out += u"{" + std::u16string(name) + u"}";
          at = close + 1;
          continue;
        }
      }
    }
    out += line[at++];
  }
  return out;
}

// Quotes toggle; outside them a caret makes the next character plain and goes.
inline CmdReading ReadAsCmd(std::u16string_view line, const std::vector<std::u16string>& defined,
                            const std::vector<std::u16string>& fileValues) {
  const std::u16string expanded = ExpandPercent(line, defined, fileValues);
  CmdReading reading;
  bool inQuotes = false;
  for (size_t at = 0; at < expanded.size(); ++at) {
    const char16_t c = expanded[at];
    if (inQuotes) {
      if (c == u'"') inQuotes = false;
    } else if (c == u'^') {
      if (++at < expanded.size()) reading.passedOn += expanded[at];
      continue;
    } else if (c == u'"') {
      inQuotes = true;
    } else if (std::u16string_view(u"&|<>()").find(c) != std::u16string_view::npos) {
      reading.operatorSeen = true;
    }
    reading.passedOn += c;
  }
  return reading;
}

}  // namespace velmora::test
