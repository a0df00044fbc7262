// The launcher's dialog as a plain form for the view's tests: the same controls, places,
// captions and tab order, with every event counted.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/Shell.h"
#include "platform/forms/forms.h"

namespace velmora::test {

// Builds a complete form whose events leave a record that tests can compare afterwards. The
// constructor places the controls, sets their starting states, adds them to the form and connects
// the handlers last; from then on each handler raises a counter or appends a text. The handlers
// hold the dialog's address, so it has to stay where it was built for as long as events can
// arrive. The window state list starts empty, and the captions are the long ones, until a test
// calls the methods for them.
struct TestDialog {
  forms::Form form{u"frmMain"};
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
  // Two lines under one name, so the array index is what tells them apart.
  std::array<forms::Line, 2> Line1{{forms::Line{u"Line1"}, forms::Line{u"Line1"}}};

  // What the events saw.
  std::vector<std::u16string> programChanges;  // cmbProgram's text at each Change
  int programClicks = 0;
  std::vector<std::u16string> fileChanges;
  int fileClicks = 0;
  std::vector<std::u16string> programRemovals;  // entries the user took out of the lists
  std::vector<std::u16string> fileRemovals;
  std::vector<std::u16string> maxRecentChanges;
  int okClicks = 0, cancelClicks = 0, browseProgramClicks = 0, browseFileClicks = 0;
  int useCommandClicks = 0;
  std::vector<std::u16string> programDrops;  // first file of each file drop
  std::vector<std::u16string> fileDrops;

  // Controls are added in reverse tab order, so the view has to sort them.
  explicit TestDialog(const std::u16string& font = u"MS UI Gothic") {
    form.SetCaption(u"Velmora");
    // In twips, 15 to a pixel at 96 dpi: 7350 by 2880 is 490 by 192 pixels.
    form.SetClientSize(7350, 2880);
    form.SetFont(font, 9, 128);
    Place(Label1, 0, u"起動するプログラム(&P):", 240, 240, 0, 0);
    Place(cmbProgram, 1, u"", 240, 480, 4215, 300);
    Place(cmdProgram, 2, u"参照", 4560, 480, 855, 300);
    Place(Label3, 3, u"開くファイル名(&F):", 240, 840, 0, 0);
    Place(cmbOpenFile, 4, u"", 240, 1080, 4215, 300);
    Place(cmdOpenFile, 5, u"参照", 4560, 1080, 855, 300);
    Place(Label2, 6, u"最大記憶履歴数（0で制限なし）(&M):", 240, 1560, 0, 0);
    Place(txtMaxRecentFiles, 7, u"", 3000, 1515, 735, 270);
    Place(Label4, 8, u"ウインドウの大きさ(&S):", 240, 1920, 0, 0);
    Place(cmbWindouSize, 9, u"", 1920, 1860, 1455, 300);
    Place(chkShortFileName, 10, u"短いファイル名を使う(&D)", 240, 2280, 2055, 180);
    Place(chkUseCommand, 11, u"COMMAND.COMで起動(&O)", 240, 2520, 2535, 180);
    Place(chkAutoClose, 12, u"終了時に閉じる(&C)", 3000, 2520, 1815, 180);
    Place(cmdOK, 13, u"OK", 5880, 120, 1215, 375);
    Place(cmdCancel, 14, u"キャンセル", 5880, 600, 1215, 375);
    // Set before the Change handler is connected, so the starting 0 does not show up in
    // maxRecentChanges.
    txtMaxRecentFiles.SetText(u"0");
    // Starts disabled to agree with the unticked chkUseCommand, whose Click handler below switches
    // it from then on.
    chkAutoClose.SetEnabled(false);
    cmdOK.SetDefault(true);
    cmdCancel.SetCancel(true);
    cmbProgram.SetOLEDropAllowed(true);
    cmbOpenFile.SetOLEDropAllowed(true);
    cmbOpenFile.SetListHoldsFiles(true);
    for (auto& line : Line1) {
      line.SetY1(120);
      line.SetY2(2760);
    }
    // The lines stand 15 twips apart, one pixel at 96 dpi, with the shadow colour on the left and
    // the highlight on the right, so together they look like one engraved groove.
    Line1[0].SetX1(5640);
    Line1[0].SetX2(5640);
    Line1[1].SetX1(5655);
    Line1[1].SetX2(5655);
    Line1[0].SetBorderColor(platform::SystemColorReference(platform::kColorBtnShadow));
    Line1[1].SetBorderColor(platform::SystemColorReference(platform::kColor3dHilight));

    // Listed in tab order, with the two lines last as they were given no tab index. A new control
    // has to be entered here too, or it never reaches the form.
    std::vector<forms::Control*> all = {
        &Label1,           &cmbProgram,    &cmdProgram,        &Label3, &cmbOpenFile,
        &cmdOpenFile,      &Label2,        &txtMaxRecentFiles, &Label4, &cmbWindouSize,
        &chkShortFileName, &chkUseCommand, &chkAutoClose,      &cmdOK,  &cmdCancel,
        &Line1[0],         &Line1[1]};
    for (auto it = all.rbegin(); it != all.rend(); ++it) form.AddControl(**it);

    // Stores the text as it is at the moment of the event, so a test sees each step and not just
    // the final text.
    cmbProgram.Change = [this] { programChanges.push_back(cmbProgram.Text()); };
    cmbProgram.Click = [this] { ++programClicks; };
    cmbOpenFile.Change = [this] { fileChanges.push_back(cmbOpenFile.Text()); };
    cmbOpenFile.Click = [this] { ++fileClicks; };
    cmbProgram.ItemRemoved = [this](const std::u16string& text) {
      programRemovals.push_back(text);
    };
    cmbOpenFile.ItemRemoved = [this](const std::u16string& text) { fileRemovals.push_back(text); };
    txtMaxRecentFiles.Change = [this] { maxRecentChanges.push_back(txtMaxRecentFiles.Text()); };
    cmdOK.Click = [this] { ++okClicks; };
    cmdCancel.Click = [this] { ++cancelClicks; };
    cmdProgram.Click = [this] { ++browseProgramClicks; };
    cmdOpenFile.Click = [this] { ++browseFileClicks; };
    chkUseCommand.Click = [this] {
      ++useCommandClicks;
      // Compares with vbUnchecked, so every other value enables chkAutoClose and clearing the box
      // disables it again.
      chkAutoClose.SetEnabled(chkUseCommand.Value() != forms::CheckBox::vbUnchecked);
    };
    // Makes a drop handler for one box and its record. The handler refers to both instead of
    // copying them, which works because they are members of the dialog and not locals of this
    // constructor.
    const auto dropFirst = [](forms::ComboBox& box, std::vector<std::u16string>& seen) {
      return [&box, &seen](forms::DataObject& data) {
        // A drop without files, such as plain text, leaves both the record and the box as they
        // were.
        if (!data.GetFormat(forms::DataObject::vbCFFiles)) return;
        // Files counts from 1. Further files of the same drop are neither recorded nor put into
        // the box.
        seen.push_back(data.Files(1));
        box.SetText(data.Files(1));
      };
    };
    cmbProgram.OLEDragDrop = dropFirst(cmbProgram, programDrops);
    cmbOpenFile.OLEDragDrop = dropFirst(cmbOpenFile, fileDrops);
  }

  // Shorter captions for the two long labels, which then fit their places in any font: the
  // controls stay exactly at their twips.
  void UseFittingCaptions() {
    // The access keys M, S and O are the same as in the long captions, so a test that uses them
    // works with either set.
    Label2.SetCaption(u"履歴数(&M):");
    Label4.SetCaption(u"窓(&S):");
    chkUseCommand.SetCaption(u"COM(&O)");
  }

  void FillWindowStates() {
    // The order gives the indexes: 0 normal, 1 minimized, 2 maximized.
    cmbWindouSize.AddItem(u"通常");
    cmbWindouSize.AddItem(u"最小化");
    cmbWindouSize.AddItem(u"最大化");
  }

 private:
  // Takes places in twips, so cmdOK at 5880, 120 lies at pixel 392, 8 at 96 dpi. The tab index is
  // set here and does not follow from the order in which controls are added.
  static void Place(forms::Control& control, int16_t tab, std::u16string caption, int32_t left,
                    int32_t top, int32_t width, int32_t height) {
    control.SetTabIndex(tab);
    control.SetCaption(std::move(caption));
    control.SetPlace(left, top, width, height);
  }
};

}  // namespace velmora::test
