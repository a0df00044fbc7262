// The launcher dialog: start-up, loading and saving a program's section, OK and the handlers.
#include "launcher/frmMain.h"

#include <optional>
#include <string>

#include "filedialog/cCommonDlg.h"
#include "launcher/StoredText.h"
#include "launcher/Texts.h"
#include "platform/common/Text.h"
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
// How often a load reads the file when another launcher keeps saving it meanwhile.
constexpr int kLoadAttempts = 3;

constexpr CheckOption kCheckOptions[] = {
    {texts::kKeyShortFileName, 0, &frmMain::chkShortFileName},
    {texts::kKeyUseCommand, 0, &frmMain::chkUseCommand},
    {texts::kKeyAutoClose, 1, &frmMain::chkAutoClose},
};

}  // namespace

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
  cmbOpenFile.SetListHoldsFiles(true);

  cmbProgram.Change = [this] { cmbProgram_Change(); };
  cmbProgram.Click = [this] { cmbProgram_Click(); };
  cmbProgram.OLEDragDrop = [this](forms::DataObject& data) { cmbProgram_OLEDragDrop(data); };
  cmbOpenFile.OLEDragDrop = [this](forms::DataObject& data) { cmbOpenFile_OLEDragDrop(data); };
  cmbOpenFile.ItemRemoved = [this](const std::u16string& text) {
    removedFiles_[CurrentSection()].insert(text);
  };
  cmbProgram.ItemRemoved = [this](const std::u16string& text) {
    removedPrograms_.push_back(SectionToLoad(text));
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
  if (markVersion_) loadedVersion_ = CurrentSettingsVersion();
  shareRecent_ = ShareRecentFiles();

  for (const texts::WindowState& state : texts::kWindowStates) {
    cmbWindouSize.AddItem(state.caption);
    cmbWindouSize.SetItemData(static_cast<int16_t>(cmbWindouSize.ListCount() - 1), state.code);
  }

  Line1[0].SetBorderColor(platform::SystemColorReference(platform::kColorBtnShadow));
  Line1[1].SetBorderColor(platform::SystemColorReference(platform::kColor3dHilight));
  Line1[1].SetX1(Line1[0].X1() + platform_.shell->TwipsPerPixelX());
  Line1[1].SetX2(Line1[1].X1());

  // The most recently used programs come last in the file and go to the top of the list: of a
  // file with more sections than the list holds, the last ones (only those are kept in memory).
  // The list is read from one view of the file; when another launcher saved meanwhile, it is
  // read again (a few times at most, then the last reading stays).
  for (int attempt = 1;; ++attempt) {
    gclsIni_->BeginReadBatch();
    std::vector<std::u16string> sections, commandLines;
    const int32_t count = gclsIni_->GetLastSectionValues(
        sections, commandLines, forms::ComboBox::kMaxListCount, texts::kKeyCommandLine);
    for (int32_t i = 0; i < count && cmbProgram.ListCount() < forms::ComboBox::kMaxListCount; ++i) {
      const std::u16string& section = sections[static_cast<size_t>(i)];
      if (text::EqualsIgnoringAsciiCase(section, texts::kAppSection)) continue;
      cmbProgram.AddItem(ProgramListEntry(section, std::move(commandLines[static_cast<size_t>(i)])),
                         0);
    }
    if (gclsIni_->EndReadBatch() || attempt == kLoadAttempts) break;
    cmbProgram.Clear();
  }

  // Without options the whole command line is the program text.
  const std::u16string given = startup_ ? startup_->programText : platform_.shell->CommandLine();
  // A file handed over from the desktop: with no template, the program used last (the list's
  // first entry) takes it, its history and options loaded; the file stays in the file box.
  std::u16string program = given;
  if (program.empty() && startup_ && startup_->open && cmbProgram.ListCount() > 0) {
    program = cmbProgram.List(0);
  }
  cmbProgram.SetText(program);
  if (startup_ && startup_->openFile) cmbOpenFile.SetText(*startup_->openFile);

  // A file system that stopped answering: what was read before the store gave up is dropped
  // (no part of a list is shown as the whole), the program given is loaded again with nothing
  // read, and the user is told.
  if (gclsIni_->TimedOut()) {
    cmbProgram.Clear();
    cmbOpenFile.Clear();
    cmbProgram.SetText(given);
    if (startup_ && startup_->openFile) cmbOpenFile.SetText(*startup_->openFile);
    startupNotice_ = texts::kSettingsNotRead;
  }
}

std::optional<std::string> frmMain::CurrentSettingsVersion() const {
  std::string version;
  if (gclsIni_ == nullptr || !gclsIni_->FileVersion(version)) return std::nullopt;
  return version;
}

void frmMain::Form_Unload() {
  EndApplication();
}

void frmMain::LoadProgramSettings() {
  // The program's settings from one view of the file, read again when it changed meanwhile.
  for (int attempt = 1;; ++attempt) {
    gclsIni_->BeginReadBatch();
    gclsIni_->SetSection(SectionToLoad(cmbProgram.Text()));
    cmbOpenFile.Clear();
    GetAllItems(texts::kKeyFileNames);
    // Entries the user took out stay out until OK stores that, or Cancel forgets it.
    for (const auto& [section, removed] : removedFiles_) {
      if (!text::EqualsIgnoringAsciiCase(section, gclsIni_->Section())) continue;
      for (int16_t i = static_cast<int16_t>(cmbOpenFile.ListCount() - 1); i >= 0; --i) {
        if (removed.count(cmbOpenFile.List(i)) != 0) cmbOpenFile.RemoveItem(i);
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
    if (gclsIni_->EndReadBatch() || attempt == kLoadAttempts) break;
  }
  OfferRecentFiles();
}

void frmMain::SaveOptions() {
  Write(gclsIni_->SetString(texts::kKeyMaxRecentFiles, StoredForm(txtMaxRecentFiles.Text())));
  for (const CheckOption& option : kCheckOptions) {
    Write(gclsIni_->SetValue(option.key, (this->*option.control).Value()));
  }
  Write(gclsIni_->SetValue(texts::kKeyWindowSize, cmbWindouSize.ListIndex()));
}

void frmMain::GetAllItems(const std::u16string& strKey) {
  if (strKey.empty()) return;
  for (int32_t i = 0; cmbOpenFile.ListCount() < forms::ComboBox::kMaxListCount; ++i) {
    std::u16string value = gclsIni_->GetString(text::NumberedKey(strKey, i), u"");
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

void frmMain::cmbProgram_Change() {
  if (!cmbProgram.Text().empty()) LoadProgramSettings();
}

void frmMain::cmbProgram_Click() {
  if (!cmbProgram.Text().empty()) LoadProgramSettings();
}

void frmMain::cmdOK_Click() {
  if (cmbProgram.Text().empty()) {
    platform_.shell->MsgBox(texts::kNoProgram, platform::kMbOk | platform::kMbIconWarning,
                            texts::kAppTitle);
    return;
  }

  if (text::HasLineBreak(cmbProgram.Text())) {
    platform_.shell->MsgBox(texts::kProgramLineBreak, platform::kMbOk | platform::kMbIconWarning,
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
  request.showWindow = index < 0 ? platform::kSwShowNormal : cmbWindouSize.ItemData(index);

  // The start comes first: a program that does not start leaves the settings file as it was.
  platform::StartResult started = platform_.starter->Start(request);
  if (!started.ok()) {
    platform_.shell->MsgBox(std::u16string(texts::kStartFailed) + u"\n" + started.error,
                            platform::kMbOk | platform::kMbIconWarning, texts::kAppTitle);
    return;
  }
  std::u16string problem = CommitProgramSettings(*historyLength);
  if (const std::u16string recent = AddRecentFile(request); !recent.empty()) {
    problem += (problem.empty() ? u"" : u"\n\n") + recent;
  }
  if (!problem.empty()) {
    platform_.shell->MsgBox(problem, platform::kMbOk | platform::kMbIconWarning, texts::kAppTitle);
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
    start = &box == &cmbProgram ? platform_.fileDialogs->DialogStartForProgram(
                                      modFile::SplitCommandLine(box.Text(), arguments))
                                : platform_.fileDialogs->DialogStartFor(box.Text());
  }
  cCommonDlg dialog(platform_);
  dialog.SetForm(form_);
  dialog.SetCancelError(true);
  dialog.SetDialogTitle(title);
  dialog.SetFileName(start ? start->fileName : modFile::ExtractFileName(box.Text()));
  dialog.SetFilter(filter);
  dialog.SetFlags(platform::kOfnHideReadOnly);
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
