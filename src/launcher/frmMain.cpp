// The launcher dialog: start-up, loading and saving a program's section, OK and the handlers.
#include "launcher/frmMain.h"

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

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Replaces every "%1", left to right and without overlap; the inserted text is not searched.
bool ReplacePlaceholders(std::u16string& command, std::u16string_view argument) {
  const std::u16string_view placeholder = texts::kPlaceholder;
  size_t at = command.find(placeholder);
  if (at == std::u16string::npos) return false;
  std::u16string result;
  size_t from = 0;
  for (; at != std::u16string::npos; at = command.find(placeholder, from)) {
    result.append(command, from, at - from);
    result.append(argument);
    from = at + placeholder.size();
  }
  result.append(command, from);
  command = std::move(result);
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

  cmdProgram.SetAccessibleName(texts::kBrowseProgramName);
  cmdOpenFile.SetAccessibleName(texts::kBrowseFileName);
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

  std::vector<std::u16string> sections;
  const int32_t count = gclsIni_->GetAllSection(sections);
  for (int32_t i = 0; i < count && cmbProgram.ListCount() < forms::ComboBox::kMaxListCount; ++i) {
    cmbProgram.AddItem(sections[static_cast<size_t>(i)], 0);
  }

  cmbProgram.SetText(platform_.shell->CommandLine());
}

void frmMain::Form_Unload() { EndApplication(); }

void frmMain::LoadProgramSettings() {
  std::u16string arguments;
  gclsIni_->SetSection(modFile::SplitCommandLine(cmbProgram.Text(), arguments));
  cmbOpenFile.Clear();
  GetAllItems(texts::kKeyFileNames);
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
  const int16_t count = cmbOpenFile.ListCount();
  int32_t i = 0;
  for (; i < count; ++i) {
    gclsIni_->SetString(NumberedKey(strKey, i), cmbOpenFile.List(static_cast<int16_t>(i)));
  }
  for (;; ++i) {
    std::u16string key = NumberedKey(strKey, i);
    if (gclsIni_->GetString(key, u"").empty()) break;
    gclsIni_->DeleteKey(key);
  }
}

void frmMain::cmbProgram_Change() {
  if (!cmbProgram.Text().empty()) LoadProgramSettings();
}

void frmMain::cmbProgram_Click() {
  if (!cmbProgram.Text().empty()) LoadProgramSettings();
}

void frmMain::CommitProgramSettings(int32_t historyLength) {
  // The whole save reaches the disk as one replacement of the file.
  const std::string fileName = platform_.codePage->WideCharToMultiByte(gclsIni_->FileName());
  platform::ProfileBatch batch(*platform_.profile, fileName.c_str());

  // An empty file text cannot be stored (reading stops at the first empty entry), so it stays
  // out of the history; the options are still stored.
  if (!cmbOpenFile.Text().empty()) {
    cComboBoxEx history(platform_);
    history.SetCombo(&cmbOpenFile);
    history.SetMaxListCount(historyLength);
    history.AddNewItem();
  }

  std::u16string arguments;
  gclsIni_->SetSection(modFile::SplitCommandLine(cmbProgram.Text(), arguments));
  SaveAllItems(texts::kKeyFileNames);
  gclsIni_->SetString(texts::kKeyMaxRecentFiles, txtMaxRecentFiles.Text());
  for (const CheckOption& option : kCheckOptions) {
    gclsIni_->SetValue(option.key, (this->*option.control).Value());
  }
  gclsIni_->SetValue(texts::kKeyWindowSize, cmbWindouSize.ListIndex());
}

void frmMain::cmdOK_Click() {
  if (cmbProgram.Text().empty()) {
    platform_.shell->MsgBox(texts::kNoProgram, platform::MB_OK | platform::MB_ICONWARNING,
                            texts::kAppTitle);
    return;
  }

  std::optional<int32_t> historyLength = ParseHistoryLength(txtMaxRecentFiles.Text());
  if (!historyLength || *historyLength < 0) {
    txtMaxRecentFiles.SetText(u"0");
    historyLength = 0;
  }

  CommitProgramSettings(*historyLength);

  std::u16string command;
  const bool throughInterpreter = chkUseCommand.Value() == forms::CheckBox::vbChecked;
  if (throughInterpreter) {
    command = chkAutoClose.Value() == forms::CheckBox::vbChecked ? texts::kPrefixAutoClose
                                                                  : texts::kPrefixKeepOpen;
  }
  command += cmbProgram.Text();

  const std::u16string& fileText = cmbOpenFile.Text();
  const std::u16string quoted = modFile::QuoteFileName(fileText);
  std::u16string usualForm = chkShortFileName.Value() == forms::CheckBox::vbUnchecked
                                 ? quoted
                                 : modFile::GetShortFileName(platform_, fileText);
  // The value the started program is to receive: the file text, or the short name itself.
  const std::u16string value = usualForm == quoted ? fileText : usualForm;
  const std::u16string fileArgument =
      platform_.starter->FileArgument(value, usualForm, throughInterpreter);

  if (!ReplacePlaceholders(command, fileArgument)) {
    command += u' ';
    command += fileArgument;
  }

  // A stored window state of -1 leaves no entry selected: start normally.
  const int16_t index = cmbWindouSize.ListIndex();
  const int32_t showWindow = index < 0 ? platform::SW_SHOWNORMAL : cmbWindouSize.ItemData(index);

  platform::StartResult started = platform_.starter->StartProgram(command, showWindow);
  if (!started.ok()) {
    platform_.shell->MsgBox(std::u16string(texts::kStartFailed) + u"\n" + started.error,
                            platform::MB_OK | platform::MB_ICONWARNING, texts::kAppTitle);
    return;
  }
  EndApplication();
}

void frmMain::cmdCancel_Click() { EndApplication(); }

void frmMain::chkUseCommand_Click() {
  chkAutoClose.SetEnabled(chkUseCommand.Value() != forms::CheckBox::vbUnchecked);
}

void frmMain::Browse(forms::ComboBox& box, const std::u16string& title,
                     const std::u16string& filter) {
  cCommonDlg dialog(platform_);
  dialog.SetForm(form_);
  dialog.SetCancelError(true);
  dialog.SetDialogTitle(title);
  dialog.SetFileName(modFile::ExtractFileName(box.Text()));
  dialog.SetFilter(filter);
  dialog.SetFlags(platform::OFN_HIDEREADONLY);
  dialog.SetInitDir(modFile::ExtractDirectory(box.Text()));
  dialog.ShowOpen();
  if (!dialog.CancelButton()) box.SetText(dialog.FileName());
}

void frmMain::cmdProgram_Click() {
  Browse(cmbProgram, texts::kBrowseProgramTitle, texts::kBrowseProgramFilter);
}

void frmMain::cmdOpenFile_Click() {
  Browse(cmbOpenFile, texts::kBrowseFileTitle, texts::kBrowseFileFilter);
}

void frmMain::DropFirstFile(forms::ComboBox& box, forms::DataObject& data) {
  if (data.GetFormat(forms::DataObject::vbCFFiles) && data.FilesCount() > 0) {
    box.SetText(data.Files(1));
  }
}

void frmMain::cmbProgram_OLEDragDrop(forms::DataObject& Data) { DropFirstFile(cmbProgram, Data); }

void frmMain::cmbOpenFile_OLEDragDrop(forms::DataObject& Data) {
  DropFirstFile(cmbOpenFile, Data);
}

void frmMain::EndApplication() {
  ended_ = true;
  platform_.shell->End();
}

}  // namespace velmora
