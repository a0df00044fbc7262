// The commit of OK: the history merged under the lock, removals, the section moved to the end
// of the file with the template as started, and what the user is told when a save fails.
#include <algorithm>
#include <string>
#include <vector>

#include "launcher/StoredText.h"
#include "launcher/Texts.h"
#include "launcher/frmMain.h"
#include "platform/common/Text.h"
#include "platform/common/Utf8.h"
#include "settings/cIni.h"
#include "util/cComboBoxEx.h"
#include "util/modFile.h"

namespace velmora {

namespace {
// The buffer every read of a value hands the store (cIni), its terminating NUL included.
constexpr size_t kReadBufferBytes = 32767;
}  // namespace

using text::EqualsIgnoringAsciiCase;
using text::NumberedKey;

void frmMain::WriteHistory(const std::u16string& strKey,
                           const std::vector<std::u16string>& entries) {
  int32_t i = 0;
  for (; i < static_cast<int32_t>(entries.size()); ++i) {
    Write(gclsIni_->SetString(NumberedKey(strKey, i), StoredForm(entries[static_cast<size_t>(i)])));
  }
  for (;; ++i) {
    std::u16string key = NumberedKey(strKey, i);
    if (gclsIni_->GetString(key, u"").empty()) break;
    Write(gclsIni_->DeleteKey(key));
  }
}

// The history is written back from what this reads, so an entry longer than one buffer (a file
// written elsewhere) is read whole: it must come back as it was.
std::vector<std::u16string> frmMain::ReadHistory() {
  std::vector<std::u16string> stored;
  for (int32_t i = 0; static_cast<int32_t>(stored.size()) < forms::ComboBox::kMaxListCount; ++i) {
    std::u16string value = gclsIni_->GetWholeString(NumberedKey(texts::kKeyFileNames, i));
    if (value.empty()) break;
    stored.push_back(std::move(value));
  }
  return stored;
}

std::u16string frmMain::CurrentSection() const {
  return SectionToLoad(cmbProgram.Text());
}

void frmMain::StoreRemovals(const std::u16string& startedSection) {
  for (const std::u16string& program : removedPrograms_) {
    // The program started now keeps its section: starting it says it is wanted.
    if (program.empty() || EqualsIgnoringAsciiCase(program, startedSection)) continue;
    gclsIni_->SetSection(program);
    Write(gclsIni_->DeleteSection());
  }
  for (const auto& entry : removedFiles_) {
    // The commit's own merge takes out those of the program started.
    if (EqualsIgnoringAsciiCase(entry.first, startedSection)) continue;
    const std::set<std::u16string>& removed = entry.second;
    gclsIni_->SetSection(entry.first);
    std::vector<std::u16string> history = ReadHistory();
    const size_t before = history.size();
    std::erase_if(history, [&](const std::u16string& text) { return removed.count(text) != 0; });
    if (history.size() != before) WriteHistory(texts::kKeyFileNames, history);
  }
}

std::u16string frmMain::ProgramListEntry(const std::u16string& section, std::u16string stored) {
  std::u16string arguments;
  // A program's section, or the section of a template of its own.
  if (!stored.empty() &&
      (EqualsIgnoringAsciiCase(modFile::SplitCommandLine(stored, arguments), section) ||
       EqualsIgnoringAsciiCase(text::TrimBlanks(stored), section))) {
    return stored;
  }
  // The section's own name, quoted when it holds a blank, so that it names the section again.
  std::u16string quoted = modFile::QuoteFileName(section);
  if (modFile::SplitCommandLine(quoted, arguments) == section) return quoted;
  return section;
}

frmMain::NotStorable frmMain::WhyNotStorable(std::u16string_view text) const {
  if (text::HasLineBreak(text)) return NotStorable::kUnreadable;
  // What the code page cannot hold would come back as another text.
  const std::string bytes = platform_.codePage->WideCharToMultiByte(text);
  if (platform_.codePage->MultiByteToWideChar(bytes) != text) return NotStorable::kUnreadable;
  // A read hands the store a buffer of 32,767 bytes, its NUL included: a longer value would
  // come back cut. The form written counts (the quotes that keep its blanks included).
  const std::string written = platform_.codePage->WideCharToMultiByte(StoredForm(text));
  if (written.size() >= kReadBufferBytes) return NotStorable::kTooLong;
  return NotStorable::kNo;
}

void frmMain::Write(bool written) {
  if (!written && saveError_ == 0) saveError_ = std::max<uint32_t>(1, gclsIni_->GetLastError());
}

void frmMain::MoveSectionToEnd(const std::u16string& section, const std::u16string& commandLine) {
  std::vector<std::u16string> sections;
  const int32_t count = gclsIni_->GetAllSectionNames(sections);
  int32_t present = 0;
  for (int32_t i = 0; i < count; ++i)
    present += EqualsIgnoringAsciiCase(sections[static_cast<size_t>(i)], section);
  // Absent, it is added at the end by the writes, the template first. Last already and with the
  // template first, it stays as it is. Twice in a file written elsewhere, the store reads and
  // writes only the first: moving it would write over the second, so both stay.
  if (present != 1) return;
  const std::u16string_view commandKey = texts::kKeyCommandLine;
  if (EqualsIgnoringAsciiCase(sections[static_cast<size_t>(count - 1)], section)) {
    const std::u16string head = gclsIni_->GetProfileSection(section);
    if (commandLine.empty() ||
        EqualsIgnoringAsciiCase(std::u16string_view(head).substr(0, commandKey.size() + 1),
                                std::u16string(commandKey) + u"=")) {
      return;
    }
  }
  const std::u16string lines = gclsIni_->GetWholeProfileSection(section);
  // The section's lines in their order, the template first, so that reading it at start-up
  // finds it at once.
  std::u16string moved;
  if (!commandLine.empty()) {
    moved += texts::kKeyCommandLine;
    moved += u'=';
    moved += StoredForm(commandLine);
    moved += u'\0';
  }
  for (size_t start = 0; start < lines.size() && lines[start] != u'\0';) {
    const size_t end = lines.find(u'\0', start);
    std::u16string_view line(lines.data() + start,
                             (end == std::u16string::npos ? lines.size() : end) - start);
    std::u16string_view key = line.substr(0, line.find(u'='));
    while (!key.empty() && text::IsBlank(key.back())) key.remove_suffix(1);
    if (!EqualsIgnoringAsciiCase(key, commandKey)) {
      moved += line;
      moved += u'\0';
    }
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  moved += u'\0';
  gclsIni_->SetSection(section);
  Write(gclsIni_->DeleteSection());
  if (moved.size() > 1) Write(gclsIni_->SetAllKey(moved));
}

std::u16string frmMain::CommitProgramSettings(int32_t historyLength) {
  const std::u16string fileText = cmbOpenFile.Text();
  const NotStorable fileRefusal = WhyNotStorable(fileText);
  const bool fileStorable = fileRefusal == NotStorable::kNo;
  const std::u16string commandLine = IsStorable(cmbProgram.Text()) ? cmbProgram.Text() : u"";

  // The whole save reaches the disk as one replacement of the file, under the store's lock.
  saveError_ = 0;
  gclsIni_->BeginBatch();
  const std::u16string section = SectionToStore(cmbProgram.Text());
  gclsIni_->SetSection(section);

  StoreRemovals(section);
  gclsIni_->SetSection(section);

  // The history as stored now: what another launcher stored since this dialog loaded it stays,
  // and what the user took out goes.
  std::vector<std::u16string> stored = ReadHistory();
  for (const auto& entry : removedFiles_) {
    if (!EqualsIgnoringAsciiCase(entry.first, section)) continue;
    const std::set<std::u16string>& removed = entry.second;
    std::erase_if(stored, [&](const std::u16string& text) { return removed.count(text) != 0; });
  }
  bool same = static_cast<int32_t>(stored.size()) == cmbOpenFile.ListCount();
  for (size_t i = 0; same && i < stored.size(); ++i) {
    same = stored[i] == cmbOpenFile.List(static_cast<int16_t>(i));
  }
  if (!same) {
    cmbOpenFile.Clear();
    for (std::u16string& value : stored) cmbOpenFile.AddItem(std::move(value));
    cmbOpenFile.SetText(fileText);
  }

  // An empty file text cannot be stored (reading stops at the first empty entry), nor one with a
  // line break or a character the code page lacks: it stays out of the history, and the options
  // are still stored.
  if (!fileText.empty() && fileStorable) {
    cComboBoxEx history(platform_);
    history.SetCombo(&cmbOpenFile);
    history.SetMaxListCount(historyLength);
    history.AddNewItem();
  }

  MoveSectionToEnd(section, commandLine);
  gclsIni_->SetSection(section);
  if (!commandLine.empty())
    Write(gclsIni_->SetString(texts::kKeyCommandLine, StoredForm(commandLine)));
  SaveAllItems(texts::kKeyFileNames);
  SaveOptions();
  Write(gclsIni_->EndBatch());

  if (saveError_ != 0)
    return std::u16string(texts::kSaveFailed) + u"\n" + SaveErrorText(saveError_);
  if (!fileText.empty() && fileRefusal == NotStorable::kTooLong) return texts::kFileTooLong;
  if (!fileText.empty() && !fileStorable) {
    // A name of bytes that are not UTF-8 (Linux) in a code page that lacks them: say so.
    return text::HasByteEscape(fileText) && !text::HasLineBreak(fileText)
               ? texts::kFileBytesNotStored
               : texts::kFileNotStored;
  }
  return {};
}

std::u16string frmMain::SaveErrorText(uint32_t code) const {
  std::u16string text;
  for (const texts::SaveErrorText& known : texts::kSaveErrorTexts) {
    if (known.code == code) text = known.text;
  }
  if (text.empty()) {
    const std::string digits = std::to_string(code);
    text = texts::kSaveErrorUnknown + std::u16string(digits.begin(), digits.end());
  }
  // The application folder ends in a backslash (AppendPathSeparator); on a system of
  // /-separated paths, whose store takes the backslash as a separator too, the user reads the
  // path in the system's own form.
  std::u16string path = gclsIni_->FileName();
  if (path.find(u'/') != std::u16string::npos) std::replace(path.begin(), path.end(), u'\\', u'/');
  return text + u"\n" + path;
}

}  // namespace velmora
