// The launcher dialog: start-up, loading and saving a program's section, OK and the handlers.
#include "launcher/frmMain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "filedialog/cCommonDlg.h"
#include "launcher/Texts.h"
#include "settings/cIni.h"
#include "util/cComboBoxEx.h"
#include "util/modFile.h"

namespace velmora {

namespace {

// The three check-box options of a program's section, in load and save order, with the value a
// missing key (or one a check box would refuse) loads as.
struct CheckOption {
  const char16_t* key;
  int16_t defaultValue;
  forms::CheckBox frmMain::*control;
};
constexpr CheckOption kCheckOptions[] = {
    {texts::kKeyShortFileName, 0, &frmMain::chkShortFileName},
    {texts::kKeyUseCommand, 0, &frmMain::chkUseCommand},
    {texts::kKeyAutoClose, 1, &frmMain::chkAutoClose},
};

std::u16string NumberedKey(const std::u16string& prefix, int32_t index) {
  std::string digits = std::to_string(index);
  return prefix + std::u16string(digits.begin(), digits.end());
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// A line break (or NUL) would change the settings file's shape: such a text is never stored.
bool HasLineBreak(std::u16string_view text) {
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// The form in which the store gives a value back exactly: it removes the blanks around a value
// and one pair of matching quotes around all of it, so such a value goes in double quotes.
std::u16string StoredForm(std::u16string_view value) {
  bool wrap = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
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

// Section names as the store matches them: without regard to ASCII letter case.
bool SameName(std::u16string_view a, std::u16string_view b) {
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<int32_t> ParseHistoryLength(std::u16string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && text[i] == u' ') ++i;
  };
  skipBlanks();
  std::string normal;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') normal += '-';
    ++i;
  }
  std::string intDigits, fracDigits;
  while (i < n && IsDigit(text[i])) intDigits += static_cast<char>(text[i++]);
  if (i < n && text[i] == u'.') {
    ++i;
    while (i < n && IsDigit(text[i])) fracDigits += static_cast<char>(text[i++]);
  }
  if (intDigits.empty() && fracDigits.empty()) return std::nullopt;
  normal += intDigits.empty() ? "0" : intDigits;
  if (!fracDigits.empty()) normal += "." + fracDigits;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    std::string exponent;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
      if (text[i] == u'-') exponent += '-';
      ++i;
    }
    size_t digitsStart = exponent.size();
    while (i < n && IsDigit(text[i])) exponent += static_cast<char>(text[i++]);
    if (exponent.size() == digitsStart) return std::nullopt;
    normal += "e" + exponent;
  }
  skipBlanks();
  if (i != n) return std::nullopt;

  double value = 0;
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (error != std::errc() || end != normal.data() + normal.size()) return std::nullopt;
  double rounded = std::nearbyint(value);  // the default rounding mode: half to even
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
  return static_cast<int32_t>(rounded);
}

frmMain::frmMain(platform::Platform& platform) : platform_(platform) {
  form_.SetCaption(texts::kAppTitle);
  form_.SetClientSize(7350, 2880);
  form_.SetFont(u"MS UI Gothic", 9.0f, 128);

  struct Place {
    forms::Control& control;
    const char16_t* caption;
    int32_t left, top, width, height;
  };
  // Tab order is the order of this table. Labels are sized to their text by the view.
  const Place places[] = {
      {Label1, texts::kLabelProgram, 240, 240, 0, 0},
      {cmbProgram, u"", 240, 480, 4215, 300},
      {cmdProgram, texts::kBrowse, 4560, 480, 855, 300},
      {Label3, texts::kLabelOpenFile, 240, 840, 0, 0},
      {cmbOpenFile, u"", 240, 1080, 4215, 300},
      {cmdOpenFile, texts::kBrowse, 4560, 1080, 855, 300},
      {Label2, texts::kLabelMaxRecentFiles, 240, 1560, 0, 0},
      {txtMaxRecentFiles, u"", 3000, 1515, 735, 270},
      {Label4, texts::kLabelWindowSize, 240, 1920, 0, 0},
      {cmbWindouSize, u"", 1920, 1860, 1455, 300},
      {chkShortFileName, texts::kShortFileName, 240, 2280, 2055, 180},
      {chkUseCommand, texts::kUseCommand, 240, 2520, 2535, 180},
      {chkAutoClose, texts::kAutoClose, 3000, 2520, 1815, 180},
      {cmdOK, texts::kOK, 5880, 120, 1215, 375},
      {cmdCancel, texts::kCancel, 5880, 600, 1215, 375},
  };
  int16_t tab = 0;
  for (const Place& place : places) {
    place.control.SetCaption(place.caption);
    place.control.SetPlace(place.left, place.top, place.width, place.height);
    place.control.SetTabIndex(tab++);
    form_.AddControl(place.control);
  }
  for (int i = 0; i < 2; ++i) {
    const float x = i == 0 ? 5640.0f : 5760.0f;
    Line1[i].SetX1(x);
    Line1[i].SetY1(120);
    Line1[i].SetX2(x);
    Line1[i].SetY2(2760);
    form_.AddControl(Line1[i]);
  }

  txtMaxRecentFiles.SetText(u"0");
  chkAutoClose.SetEnabled(false);
  cmdOK.SetDefault(true);
  cmdCancel.SetCancel(true);
  cmbProgram.SetOLEDropAllowed(true);
  cmbOpenFile.SetOLEDropAllowed(true);

  cmbProgram.Change = [this] { cmbProgram_Change(); };
  cmbProgram.Click = [this] { cmbProgram_Click(); };
  cmbProgram.OLEDragDrop = [this](forms::DataObject& data) { cmbProgram_OLEDragDrop(data); };
  cmbOpenFile.OLEDragDrop = [this](forms::DataObject& data) { cmbOpenFile_OLEDragDrop(data); };
  cmbOpenFile.ItemRemoved = [this](const std::u16string& text) {
    removedFiles_[CurrentSection()].insert(text);
  };
  cmbProgram.ItemRemoved = [this](const std::u16string& text) {
    std::u16string arguments;
    removedPrograms_.push_back(modFile::SplitCommandLine(text, arguments));
  };
  cmdProgram.Click = [this] { cmdProgram_Click(); };
  cmdOpenFile.Click = [this] { cmdOpenFile_Click(); };
  chkUseCommand.Click = [this] { chkUseCommand_Click(); };
  cmdOK.Click = [this] { cmdOK_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
}

frmMain::~frmMain() = default;

void frmMain::Form_Load() {
  gstrAppPath_ = platform_.shell->AppPath();
  modFile::AppendPathSeparator(gstrAppPath_);
  gclsIni_ = std::make_unique<cIni>(platform_);
  gclsIni_->SetFileName(gstrAppPath_ + texts::kSettingsFileName);

  for (const texts::WindowState& state : texts::kWindowStates) {
    cmbWindouSize.AddItem(state.caption);
    cmbWindouSize.SetItemData(static_cast<int16_t>(cmbWindouSize.ListCount() - 1), state.code);
  }

  Line1[0].SetBorderColor(platform::SystemColorReference(platform::COLOR_BTNSHADOW));
  Line1[1].SetBorderColor(platform::SystemColorReference(platform::COLOR_3DHILIGHT));
  Line1[1].SetX1(Line1[0].X1() + platform_.shell->TwipsPerPixelX());
  Line1[1].SetX2(Line1[1].X1());

  // Every section, however long the list: the most recently used programs come last in the file.
  std::vector<std::u16string> sections;
  const int32_t count = gclsIni_->GetAllSectionNames(sections);
  for (int32_t i = 0; i < count && cmbProgram.ListCount() < forms::ComboBox::kMaxListCount; ++i) {
    cmbProgram.AddItem(ProgramListEntry(sections[static_cast<size_t>(i)]), 0);
  }

  if (!startup_) {
    cmbProgram.SetText(platform_.shell->CommandLine());
    return;
  }
  // A file handed over from the desktop: with no template, the program used last (the list's
  // first entry) takes it, its history and options loaded; the file stays in the file box.
  std::u16string program = startup_->programText;
  if (program.empty() && startup_->open && cmbProgram.ListCount() > 0) program = cmbProgram.List(0);
  cmbProgram.SetText(program);
  if (startup_->openFile) cmbOpenFile.SetText(*startup_->openFile);
}

void frmMain::Form_Unload() {
  EndApplication();
}

void frmMain::LoadProgramSettings() {
  std::u16string arguments;
  gclsIni_->SetSection(modFile::SplitCommandLine(cmbProgram.Text(), arguments));
  cmbOpenFile.Clear();
  GetAllItems(texts::kKeyFileNames);
  // Entries the user took out stay out until OK stores that, or Cancel forgets it.
  for (const auto& [removedSection, texts] : removedFiles_) {
    if (!SameName(removedSection, gclsIni_->Section())) continue;
    for (int16_t i = static_cast<int16_t>(cmbOpenFile.ListCount() - 1); i >= 0; --i) {
      if (texts.count(cmbOpenFile.List(i)) != 0) cmbOpenFile.RemoveItem(i);
    }
  }
  if (cmbOpenFile.ListCount() > 0) cmbOpenFile.SetText(cmbOpenFile.List(0));
  txtMaxRecentFiles.SetText(gclsIni_->GetString(texts::kKeyMaxRecentFiles, u"0"));
  for (const CheckOption& option : kCheckOptions) {
    int32_t value = gclsIni_->GetValue(option.key, option.defaultValue);
    if (value < 0 || value > 2) value = option.defaultValue;
    (this->*option.control).SetValue(static_cast<int16_t>(value));
  }
  int32_t windowSize = gclsIni_->GetValue(texts::kKeyWindowSize, 0);
  if (windowSize < -1 || windowSize >= cmbWindouSize.ListCount()) windowSize = 0;
  cmbWindouSize.SetListIndex(static_cast<int16_t>(windowSize));
}

void frmMain::GetAllItems(const std::u16string& strKey) {
  if (strKey.empty()) return;
  for (int32_t i = 0; cmbOpenFile.ListCount() < forms::ComboBox::kMaxListCount; ++i) {
    std::u16string value = gclsIni_->GetString(NumberedKey(strKey, i), u"");
    if (value.empty()) break;
    cmbOpenFile.AddItem(std::move(value));
  }
}

void frmMain::SaveAllItems(const std::u16string& strKey) {
  if (strKey.empty()) return;
  std::vector<std::u16string> entries;
  entries.reserve(static_cast<size_t>(cmbOpenFile.ListCount()));
  for (int16_t i = 0; i < cmbOpenFile.ListCount(); ++i) entries.push_back(cmbOpenFile.List(i));
  WriteHistory(strKey, entries);
}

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

std::vector<std::u16string> frmMain::ReadHistory() {
  std::vector<std::u16string> stored;
  for (int32_t i = 0; static_cast<int32_t>(stored.size()) < forms::ComboBox::kMaxListCount; ++i) {
    std::u16string value = gclsIni_->GetString(NumberedKey(texts::kKeyFileNames, i), u"");
    if (value.empty()) break;
    stored.push_back(std::move(value));
  }
  return stored;
}

std::u16string frmMain::CurrentSection() const {
  std::u16string arguments;
  return modFile::SplitCommandLine(cmbProgram.Text(), arguments);
}

void frmMain::StoreRemovals(const std::u16string& startedSection) {
  for (const std::u16string& program : removedPrograms_) {
    // The program started now keeps its section: starting it says it is wanted.
    if (program.empty() || SameName(program, startedSection)) continue;
    gclsIni_->SetSection(program);
    Write(gclsIni_->DeleteSection());
  }
  for (const auto& [section, texts] : removedFiles_) {
    if (SameName(section, startedSection)) continue;  // the commit's own merge takes them out
    gclsIni_->SetSection(section);
    std::vector<std::u16string> history = ReadHistory();
    const size_t before = history.size();
    std::erase_if(history, [&](const std::u16string& entry) { return texts.count(entry) != 0; });
    if (history.size() != before) WriteHistory(texts::kKeyFileNames, history);
  }
}

void frmMain::cmbProgram_Change() {
  if (!cmbProgram.Text().empty()) LoadProgramSettings();
}

void frmMain::cmbProgram_Click() {
  if (!cmbProgram.Text().empty()) LoadProgramSettings();
}

std::u16string frmMain::ProgramListEntry(const std::u16string& section) {
  gclsIni_->SetSection(section);
  std::u16string stored = gclsIni_->GetString(texts::kKeyCommandLine, u"");
  std::u16string arguments;
  if (!stored.empty() && SameName(modFile::SplitCommandLine(stored, arguments), section)) {
    return stored;
  }
  // The section's own name, quoted when it holds a blank, so that it names the section again.
  std::u16string quoted = modFile::QuoteFileName(section);
  if (modFile::SplitCommandLine(quoted, arguments) == section) return quoted;
  return section;
}

bool frmMain::IsStorable(std::u16string_view text) const {
  if (HasLineBreak(text)) return false;
  // What the code page cannot hold, or a value longer than a read gives back, would come back
  // as another text.
  const std::string bytes = platform_.codePage->WideCharToMultiByte(text);
  return bytes.size() < 32767 && platform_.codePage->MultiByteToWideChar(bytes) == text;
}

void frmMain::Write(bool written) {
  if (!written && saveError_ == 0) saveError_ = std::max<uint32_t>(1, gclsIni_->GetLastError());
}

void frmMain::MoveSectionToEnd(const std::u16string& section, const std::u16string& commandLine) {
  std::vector<std::u16string> sections;
  const int32_t count = gclsIni_->GetAllSectionNames(sections);
  int32_t present = 0;
  for (int32_t i = 0; i < count; ++i)
    present += SameName(sections[static_cast<size_t>(i)], section);
  // Absent, it is added at the end by the writes, the template first. Last already and with the
  // template first, it stays as it is. Twice in a file written elsewhere, the store reads and
  // writes only the first: moving it would write over the second, so both stay.
  if (present != 1) return;
  const std::u16string_view commandKey = texts::kKeyCommandLine;
  if (SameName(sections[static_cast<size_t>(count - 1)], section)) {
    const std::u16string head = gclsIni_->GetProfileSection(section);
    if (commandLine.empty() || SameName(std::u16string_view(head).substr(0, commandKey.size() + 1),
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
    while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
    if (!SameName(key, commandKey)) {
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
  std::u16string arguments;
  const std::u16string section = modFile::SplitCommandLine(cmbProgram.Text(), arguments);
  const std::u16string fileText = cmbOpenFile.Text();
  const bool fileStorable = IsStorable(fileText);
  const std::u16string commandLine = IsStorable(cmbProgram.Text()) ? cmbProgram.Text() : u"";

  // The whole save reaches the disk as one replacement of the file, under the store's lock.
  saveError_ = 0;
  gclsIni_->BeginBatch();
  gclsIni_->SetSection(section);

  StoreRemovals(section);
  gclsIni_->SetSection(section);

  // The history as stored now: what another launcher stored since this dialog loaded it stays,
  // and what the user took out goes.
  std::vector<std::u16string> stored = ReadHistory();
  for (const auto& [removedSection, texts] : removedFiles_) {
    if (!SameName(removedSection, section)) continue;
    std::erase_if(stored, [&](const std::u16string& entry) { return texts.count(entry) != 0; });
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
  Write(gclsIni_->SetString(texts::kKeyMaxRecentFiles, StoredForm(txtMaxRecentFiles.Text())));
  for (const CheckOption& option : kCheckOptions) {
    Write(gclsIni_->SetValue(option.key, (this->*option.control).Value()));
  }
  Write(gclsIni_->SetValue(texts::kKeyWindowSize, cmbWindouSize.ListIndex()));
  Write(gclsIni_->EndBatch());

  if (saveError_ != 0)
    return std::u16string(texts::kSaveFailed) + u"\n" + SaveErrorText(saveError_);
  if (!fileText.empty() && !fileStorable) return texts::kFileNotStored;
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
  return text + u"\n" + gclsIni_->FileName();
}

void frmMain::cmdOK_Click() {
  if (cmbProgram.Text().empty()) {
    platform_.shell->MsgBox(texts::kNoProgram, platform::MB_OK | platform::MB_ICONWARNING,
                            texts::kAppTitle);
    return;
  }

  if (HasLineBreak(cmbProgram.Text())) {
    platform_.shell->MsgBox(texts::kProgramLineBreak, platform::MB_OK | platform::MB_ICONWARNING,
                            texts::kAppTitle);
    return;
  }

  std::optional<int32_t> historyLength = ParseHistoryLength(txtMaxRecentFiles.Text());
  if (!historyLength || *historyLength < 0) {
    txtMaxRecentFiles.SetText(u"0");
    historyLength = 0;
  }

  platform::LaunchRequest request;
  request.programText = cmbProgram.Text();
  if (chkUseCommand.Value() == forms::CheckBox::vbChecked) {
    request.interpreter = chkAutoClose.Value() == forms::CheckBox::vbChecked
                              ? platform::Interpreter::kCloseAtEnd
                              : platform::Interpreter::kKeepOpen;
  }
  const std::u16string& fileText = cmbOpenFile.Text();
  const std::u16string quoted = modFile::QuoteFileName(fileText);
  request.fileArgument = chkShortFileName.Value() == forms::CheckBox::vbUnchecked
                             ? quoted
                             : modFile::GetShortFileName(platform_, fileText);
  // What the started program receives: the file text, or the short name itself.
  request.fileText = request.fileArgument == quoted ? fileText : request.fileArgument;

  // A stored window state of -1 leaves no entry selected: start normally.
  const int16_t index = cmbWindouSize.ListIndex();
  request.showWindow = index < 0 ? platform::SW_SHOWNORMAL : cmbWindouSize.ItemData(index);

  // The start comes first: a program that does not start leaves the settings file as it was.
  platform::StartResult started = platform_.starter->Start(request);
  if (!started.ok()) {
    platform_.shell->MsgBox(std::u16string(texts::kStartFailed) + u"\n" + started.error,
                            platform::MB_OK | platform::MB_ICONWARNING, texts::kAppTitle);
    return;
  }
  const std::u16string problem = CommitProgramSettings(*historyLength);
  if (!problem.empty()) {
    platform_.shell->MsgBox(problem, platform::MB_OK | platform::MB_ICONWARNING, texts::kAppTitle);
  }
  EndApplication();
}

void frmMain::cmdCancel_Click() {
  EndApplication();
}

void frmMain::chkUseCommand_Click() {
  chkAutoClose.SetEnabled(chkUseCommand.Value() != forms::CheckBox::vbUnchecked);
}

void frmMain::Browse(forms::ComboBox& box, const std::u16string& title,
                     const std::u16string& filter) {
  // A platform of /-separated paths places the dialog itself, for a template at its program.
  std::optional<platform::DialogStart> start;
  if (platform_.fileDialogs != nullptr) {
    std::u16string arguments;
    start = platform_.fileDialogs->DialogStartFor(
        &box == &cmbProgram ? modFile::SplitCommandLine(box.Text(), arguments) : box.Text());
  }
  cCommonDlg dialog(platform_);
  dialog.SetForm(form_);
  dialog.SetCancelError(true);
  dialog.SetDialogTitle(title);
  dialog.SetFileName(start ? start->fileName : modFile::ExtractFileName(box.Text()));
  dialog.SetFilter(filter);
  dialog.SetFlags(platform::OFN_HIDEREADONLY);
  dialog.SetInitDir(start ? start->directory : modFile::ExtractDirectory(box.Text()));
  dialog.ShowOpen();
  if (dialog.CancelButton()) return;
  // A program path goes in the form that names its section again: quoted when it holds a blank.
  box.SetText(&box == &cmbProgram ? modFile::QuoteFileName(dialog.FileName()) : dialog.FileName());
}

void frmMain::cmdProgram_Click() {
  Browse(cmbProgram, texts::kBrowseProgramTitle, texts::kBrowseProgramFilter);
}

void frmMain::cmdOpenFile_Click() {
  Browse(cmbOpenFile, texts::kBrowseFileTitle, texts::kBrowseFileFilter);
}

void frmMain::DropFirstFile(forms::ComboBox& box, forms::DataObject& data) {
  if (data.GetFormat(forms::DataObject::vbCFFiles) && data.FilesCount() > 0) {
    box.SetText(&box == &cmbProgram ? modFile::QuoteFileName(data.Files(1)) : data.Files(1));
  }
}

void frmMain::cmbProgram_OLEDragDrop(forms::DataObject& Data) {
  DropFirstFile(cmbProgram, Data);
}

void frmMain::cmbOpenFile_OLEDragDrop(forms::DataObject& Data) {
  DropFirstFile(cmbOpenFile, Data);
}

void frmMain::EndApplication() {
  ended_ = true;
  platform_.shell->End();
}

}  // namespace velmora
