// cIni: values, whole sections, section names and multi-line texts of one INI file, each
// operation one call of the platform's private-profile store, texts in the ANSI code page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace velmora {

class cIni {
 public:
  explicit cIni(platform::Platform& platform);

  const std::u16string& FileName() const { return fileName_; }
  void SetFileName(std::u16string_view strNewFileName) { fileName_ = strNewFileName; }
  const std::u16string& Section() const { return section_; }
  void SetSection(std::u16string_view strNewValue) { section_ = strNewValue; }

  // The key's value in Section, or strDefault when the store gives nothing (an empty value too).
  std::u16string GetString(std::u16string_view strKey, std::u16string_view strDefault = u"") const;
  // The same however long the value is: the buffer grows until the value fits.
  std::u16string GetWholeString(std::u16string_view strKey) const;
  int32_t GetValue(std::u16string_view strKey, int16_t intDefault = 0) const;
  // Writes strKey=strValue in Section; an empty value is a value, not a deletion.
  bool SetString(std::u16string_view strKey, std::u16string_view strValue);
  bool SetValue(std::u16string_view strKey, int32_t lngValue);
  // Replaces all lines of Section by the entries of a NUL-separated list.
  bool SetAllKey(std::u16string_view strKey);
  bool DeleteKey(std::u16string_view strKey);
  bool DeleteSection();

  // The file's section names into strSection; 0 and strSection untouched when there are none.
  int32_t GetAllSection(std::vector<std::u16string>& strSection) const;
  // The lines of strSection as a NUL-separated list ending in two NULs (the form SetAllKey takes).
  std::u16string GetProfileSection(std::u16string_view strSection) const;
  // The lines of Section into strSectionString; 0 and the array untouched when there are none.
  int32_t GetAllKey(std::vector<std::u16string>& strSectionString) const;
  // The lines of Section as keys ([0][i]) and values ([1][i]); 0 and the table untouched when
  // there are none.
  int32_t GetAllKeyEx(std::array<std::vector<std::u16string>, 2>& strSectionString) const;
  // The same two reads however long their lists are: the buffer grows until the list fits.
  int32_t GetAllSectionNames(std::vector<std::u16string>& strSection) const;
  std::u16string GetWholeProfileSection(std::u16string_view strSection) const;
  // The last `most` section names of the file (all of them when there are fewer), in the file's
  // order, however long the list; only those are converted and kept. 0 and strSection untouched
  // when there are none.
  int32_t GetLastSectionNames(std::vector<std::u16string>& strSection, size_t most) const;
  // The same names, and in strValue the value of strKey in each of them (empty where it has
  // none), as GetString(strKey) with the section set to the name gives it: the whole list in
  // one pass over the store, the key and the file name converted once.
  int32_t GetLastSectionValues(std::vector<std::u16string>& strSection,
                               std::vector<std::u16string>& strValue, size_t most,
                               std::u16string_view strKey) const;

  // Holds the writes to FileName together until EndBatch: the store takes the file's lock, and
  // its reads in between see the file as it is under that lock, with the writes made so far.
  void BeginBatch();
  // Ends the batch; false when the writes could not be stored (GetLastError says why).
  bool EndBatch();
  // Holds the reads of FileName together until EndReadBatch: the store may answer them all from
  // one view of the file, checked at the start and at the end, without a lock.
  void BeginReadBatch();
  // Ends it; false when the file changed meanwhile (another launcher saved): the answers may be
  // of the version before, and reading again gives the current one.
  bool EndReadBatch();
  // Why the last write or EndBatch that failed failed, as the store's Win32 error code.
  uint32_t GetLastError() const;
  // Whether the store gave up on FileName because its file system did not answer in time: its
  // reads then give defaults and its writes fail.
  bool TimedOut() const;
  // A mark of FileName's version as it is now (empty: no file), to ask later whether another
  // launcher saved since; false when the store cannot tell.
  bool FileVersion(std::string& version) const;

  // The text stored by SetMultiLine: the section's ">" lines joined by CR LF.
  std::u16string GetMultiLine(std::u16string_view strSection) const;
  // Stores strValue as strSection's only lines, one ">" line per CR LF-separated text line.
  // An empty strValue writes nothing and gives false.
  bool SetMultiLine(std::u16string_view strSection, std::u16string_view strValue);

 private:
  std::string Ansi(std::u16string_view text) const;
  // FileName in the ANSI code page, converted again only when the name or the code page changes.
  const std::string& AnsiFileName() const;
  // The file's section names in the ANSI code page, NUL-separated, into buffer; their count.
  size_t ReadSectionNames(std::unique_ptr<char[]>& buffer, std::string_view& list) const;
  // Whether the code page writes every ASCII character as its own byte (asked once per code
  // page): then a name read as ASCII bytes that decodes to the same characters is its own ANSI
  // form.
  bool AsciiIsItself() const;

  platform::Platform& platform_;
  std::u16string fileName_;
  std::u16string section_;
  mutable std::string ansiFileName_;
  mutable std::u16string ansiFileNameOf_;
  mutable const platform::CodePage* ansiFileNameCodePage_ = nullptr;
  mutable uint32_t ansiFileNamePage_ = 0;
  mutable const platform::CodePage* asciiCodePage_ = nullptr;
  mutable uint32_t asciiPage_ = 0;
  mutable bool asciiIsItself_ = false;
  // GetString's buffer, allocated at the first read and reused (never cleared: only the bytes
  // the store reports are read). A cIni is used by one thread at a time.
  mutable std::unique_ptr<char[]> valueBuffer_;
};

namespace detail {

// Splits the NUL-separated list at the start of strText into strArray and returns the count of
// entries; only the text before the first two NULs in a row counts. No such place, or the text
// beginning with it (the empty list): 0, and strArray is left as it was.
int32_t SplitNullList(std::vector<std::u16string>& strArray, std::u16string_view strText);

// Each line split at its first "=" into key ([0][i]) and value ([1][i]); a line without "="
// is a key with an empty value. Nothing is trimmed.
std::array<std::vector<std::u16string>, 2> SplitKeyValuePairs(
    const std::vector<std::u16string>& lines);

}  // namespace detail
}  // namespace velmora
