// The launcher dialog: its controls, start-up, per-program settings, the OK sequence, handlers.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "launcher/StartupOptions.h"
#include "platform/Platform.h"
#include "platform/forms/forms.h"

namespace velmora {

class cIni;

class frmMain {
 public:
  explicit frmMain(platform::Platform& platform);
  ~frmMain();
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  forms::Form& form() { return form_; }

  // The controls, with their documented names.
  forms::Label Label1{u"Label1"};
  forms::ComboBox cmbProgram{u"cmbProgram", forms::ComboBox::Style::DropdownCombo};
  forms::Button cmdProgram{u"cmdProgram"};
  forms::Label Label3{u"Label3"};
  forms::ComboBox cmbOpenFile{u"cmbOpenFile", forms::ComboBox::Style::DropdownCombo};
  forms::Button cmdOpenFile{u"cmdOpenFile"};
  forms::Label Label2{u"Label2"};
  forms::TextBox txtMaxRecentFiles{u"txtMaxRecentFiles"};
  forms::Label Label4{u"Label4"};
  forms::ComboBox cmbWindouSize{u"cmbWindouSize", forms::ComboBox::Style::DropdownList};
  forms::CheckBox chkShortFileName{u"chkShortFileName"};
  forms::CheckBox chkUseCommand{u"chkUseCommand"};
  forms::CheckBox chkAutoClose{u"chkAutoClose"};
  forms::Button cmdOK{u"cmdOK"};
  forms::Button cmdCancel{u"cmdCancel"};
  std::array<forms::Line, 2> Line1{{forms::Line{u"Line1"}, forms::Line{u"Line1"}}};

  // Form-level state.
  const std::u16string& gstrAppPath() const { return gstrAppPath_; }
  cIni* gclsIni() { return gclsIni_.get(); }

  // What the process's command line asked for, set before Form_Load; without it the whole
  // command line is the program text.
  void SetStartupOptions(StartupOptions options) { startup_ = std::move(options); }

  // Events.
  void Form_Load();
  void Form_Unload();  // the close box: ends the application, stores nothing
  void cmbProgram_Change();
  void cmbProgram_Click();
  void cmbProgram_OLEDragDrop(forms::DataObject& Data);
  void cmbOpenFile_OLEDragDrop(forms::DataObject& Data);
  void cmdProgram_Click();
  void cmdOpenFile_Click();
  void chkUseCommand_Click();
  void cmdOK_Click();
  void cmdCancel_Click();

  // The file history of the current section, under strKey0, strKey1, ...
  void GetAllItems(const std::u16string& strKey);
  void SaveAllItems(const std::u16string& strKey);

  // True once the dialog has ended the application.
  bool Ended() const { return ended_; }

  // What the user is to be told once the dialog shows, after Form_Load (the settings could not
  // be read); empty when there is nothing to tell.
  const std::u16string& StartupNotice() const { return startupNotice_; }
  // Asked for before Form_Load: the load marks the settings file's version (cIni::FileVersion)
  // before its first read, for a caller that keeps the loaded dialog and must tell later
  // whether another launcher has saved since.
  void MarkSettingsVersionAtLoad() { markVersion_ = true; }
  // That mark; nullopt when not asked for or when the store could not tell.
  const std::optional<std::string>& LoadedSettingsVersion() const { return loadedVersion_; }
  // The mark of the file as it is now; nullopt when the store cannot tell.
  std::optional<std::string> CurrentSettingsVersion() const;
  // Offers the program's files from the desktop's recent files below its history, as the load
  // does (RecentShare.cpp); asked again by a caller that shows a dialog loaded a while ago,
  // since other programs add to that list meanwhile.
  void OfferRecentFiles();

 private:
  bool markVersion_ = false;
  std::optional<std::string> loadedVersion_;
  void LoadProgramSettings();
  // The history length and the four options of the current section, in their documented order.
  void SaveOptions();
  // The commit of OK, after the start: the history update and the save of the program's
  // section, moved to the end of the file. Returns what the user is to be told, or nothing.
  std::u16string CommitProgramSettings(int32_t historyLength);
  void MoveSectionToEnd(const std::u16string& section, const std::u16string& commandLine);
  // The program list's entry for a section whose CommandLine is stored: the template last
  // started with it, or its name.
  static std::u16string ProgramListEntry(const std::u16string& section, std::u16string stored);
  // Why the store would not give the text back exactly.
  enum class NotStorable { kNo, kUnreadable, kTooLong };
  NotStorable WhyNotStorable(std::u16string_view text) const;
  bool IsStorable(std::u16string_view text) const {
    return WhyNotStorable(text) == NotStorable::kNo;
  }
  // Notes the first write of a commit that failed, and why.
  void Write(bool written);
  // Writes the history entries under strKey0, strKey1, ... of the current section and deletes
  // the stale keys behind them.
  void WriteHistory(const std::u16string& strKey, const std::vector<std::u16string>& entries);
  std::vector<std::u16string> ReadHistory();
  // Stores what the user took out of the lists since the dialog opened.
  void StoreRemovals(const std::u16string& startedSection);
  std::u16string CurrentSection() const;
  // The section a template's history and options are loaded from: the one named by the whole
  // template when there is one, else its program's. And the one OK stores them in: that one, or
  // a new one named by the whole template when the program's belongs to another template.
  std::u16string SectionToLoad(const std::u16string& programText) const;
  std::u16string SectionToStore(const std::u16string& programText);
  bool CanNameSection(const std::u16string& text) const;
  bool SectionExists(const std::u16string& section) const;
  std::u16string SaveErrorText(uint32_t code) const;
  void Browse(forms::ComboBox& box, const std::u16string& title, const std::u16string& filter);
  void DropFirstFile(forms::ComboBox& box, forms::DataObject& data);
  void EndApplication();
  // The desktop's recent files (RecentShare.cpp): whether the settings file lets them be
  // shared, and a started file added.
  bool ShareRecentFiles() const;
  std::u16string AddRecentFile(const platform::LaunchRequest& request);

  platform::Platform& platform_;
  forms::Form form_{u"frmMain"};
  std::u16string gstrAppPath_;
  std::unique_ptr<cIni> gclsIni_;
  bool ended_ = false;
  bool shareRecent_ = true;  // the application section's ShareRecentFiles, read at load
  std::u16string startupNotice_;
  uint32_t saveError_ = 0;  // the first failure of the commit under way
  std::optional<StartupOptions> startup_;
  // Entries the user took out of the lists, stored by the next OK: file texts by the section of
  // their program, and the sections of programs.
  std::map<std::u16string, std::set<std::u16string>> removedFiles_;
  std::vector<std::u16string> removedPrograms_;
};

// The history-length text as OK reads it: a decimal number (optional sign, fraction and exponent,
// blanks around), rounded half to even. Empty when the text is no such number or its value does
// not fit 32 bits.
std::optional<int32_t> ParseHistoryLength(std::u16string_view text);

}  // namespace velmora
