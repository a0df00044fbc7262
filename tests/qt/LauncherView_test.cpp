// The launcher dialog drawn by the Qt view: start-up state on the screen, typing and browsing
// through the widgets, and the keys and the close box that end the dialog.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtFormView.h"
#include "platform/qt/QtSupport.h"
#include "support/TempDir.h"
#include "util/modFile.h"

namespace velmora::platform::qt {
namespace {

// Texts come in index order, so comparing the result with a list checks the order of the entries
// as well as their content.
QStringList Items(QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// Drives a real frmMain and FormView over a faked platform. A test may write settings with
// WriteIni, calls Start, then acts on the Qt widgets and checks them, the file requests collected
// here, or the calls recorded by fake_.
class LauncherViewTest : public ::testing::Test {
 protected:
  // The body runs once all members exist, so the platform gets pointers to finished objects, and
  // it has them before Start builds the dialog.
  LauncherViewTest() {
    // The settings file goes where the dialog puts it: VLM.INI in the application folder.
    const std::filesystem::path app = dir_ / "app";
    std::filesystem::create_directory(app);
    fake_.shell.appPath = ToU16(QString::fromStdString(app.string()));
    fake_.platform.profile = &store_;
    fake_.platform.fileDialogs = &dialogs_;
  }

  // Call this before Start, so that the start-up state reflects the settings. The folder exists
  // already because the constructor makes it.
  void WriteIni(const std::string& text) { test::WriteFileBytes(dir_ / "app" / "VLM.INI", text); }

  // The command line has to be in place before the dialog is built and loaded, and the view is
  // attached before Form_Load so that it is there while start-up fills the controls. A failed
  // ASSERT_TRUE leaves only this function; the calling test goes on.
  void Start(const std::u16string& commandLine) {
    fake_.shell.commandLine = commandLine;
    // On a second Start this assignment destroys the previous dialog, so a test that starts more
    // than once resets view_ first; otherwise the old view would still be drawing a dialog that is
    // gone.
    frm_ = std::make_unique<frmMain>(fake_.platform);
    view_ = std::make_unique<FormView>(frm_->form(), [this] { frm_->Form_Unload(); });
    frm_->Form_Load();
    view_->Show();
    // Keyboard focus and default-button behaviour depend on the window being active, so the tests
    // go on only after waiting for it.
    QApplication::setActiveWindow(view_->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_->window()));
  }

  // The result is null when the control's widget is not a W. Most callers use it unchecked, so a
  // wrong type ends in a crash and not in a failed expectation.
  template <class W>
  W* Widget(const forms::Control& control) {
    return qobject_cast<W*>(view_->WidgetOf(control));
  }

  test::TempDir dir_;
  fakes::FakePlatform fake_;
  // Takes its code page from fake_, which therefore has to be declared above it; members are built
  // in declaration order.
  posix::PosixProfileStore store_{fake_.codePage};
  std::vector<FileDialogRequest> requests_;
  QStringList chosen_;
  // Stands in for the file chooser: it records the request and answers at once with whatever
  // chosen_ holds at that moment, so a test sets chosen_ before the click. An empty list plays the
  // part of a cancel.
  QtFileDialogs dialogs_{fake_.codePage, [this](const FileDialogRequest& request) {
                           requests_.push_back(request);
                           return std::optional<FileDialogAnswer>(FileDialogAnswer{chosen_, 0});
                         }};
  std::unique_ptr<frmMain> frm_;
  std::unique_ptr<FormView> view_;  // goes before the dialog it draws
};

// The editor section sets every option the tests look at, while the viewer section has only a file
// name, which shows what the dialog displays when the other keys are absent.
const char kIni[] =
    "[/usr/bin/editor]\r\nFileNames0=/home/u/a.txt\r\nFileNames1=/home/u/b.txt\r\n"
    "MaxRecentFiles=5\r\nUseCommand=1\r\nWindowSize=2\r\n"
    "[/usr/bin/viewer]\r\nFileNames0=/home/u/c.png\r\n";

TEST_F(LauncherViewTest, TheDialogShowsWhatStartUpLoaded) {
  WriteIni(kIni);
  Start(u"/usr/bin/editor %1");
  for (forms::Control* control : frm_->form().Controls()) {
    EXPECT_NE(view_->WidgetOf(*control), nullptr) << ToQString(control->Name()).toStdString();
  }
  EXPECT_EQ(view_->window()->windowTitle(), QStringLiteral("Velmora"));
  auto* program = Widget<QComboBox>(frm_->cmbProgram);
  // The list runs opposite to the sections of the file: the viewer comes second in kIni but first
  // here.
  EXPECT_EQ(Items(program),
            QStringList({QStringLiteral("/usr/bin/viewer"), QStringLiteral("/usr/bin/editor")}));
  // The box keeps the whole command line with its %1, yet the history shown below is that of the
  // section /usr/bin/editor.
  EXPECT_EQ(program->lineEdit()->text(), QStringLiteral("/usr/bin/editor %1"));
  auto* files = Widget<QComboBox>(frm_->cmbOpenFile);
  EXPECT_EQ(Items(files),
            QStringList({QStringLiteral("/home/u/a.txt"), QStringLiteral("/home/u/b.txt")}));
  EXPECT_EQ(files->lineEdit()->text(), QStringLiteral("/home/u/a.txt"));
  EXPECT_EQ(Widget<QLineEdit>(frm_->txtMaxRecentFiles)->text(), QStringLiteral("5"));
  auto* states = Widget<QComboBox>(frm_->cmbWindouSize);
  EXPECT_EQ(Items(states), QStringList({QStringLiteral("通常"), QStringLiteral("最小化"),
                                        QStringLiteral("最大化")}));
  // WindowSize=2 in the editor section selects index 2, the third entry.
  EXPECT_EQ(states->currentIndex(), 2);
  EXPECT_EQ(Widget<QCheckBox>(frm_->chkUseCommand)->checkState(), Qt::Checked);
  EXPECT_TRUE(Widget<QCheckBox>(frm_->chkAutoClose)->isEnabled());
  // The groove: the highlight line one pixel right of the shadow line.
  EXPECT_EQ(view_->WidgetOf(frm_->Line1[1])->x(), view_->WidgetOf(frm_->Line1[0])->x() + 1);
}

// What a screen reader finds for each control of the dialog, through Qt's accessibility
// interfaces: the role, a name that says what the control is, and the key that reaches it.
TEST_F(LauncherViewTest, AScreenReaderCanTellEveryControlApart) {
  WriteIni(kIni);
  Start(u"/usr/bin/editor %1");
  // The description carries the shortcut key; an empty one means that no key is expected to be
  // announced.
  struct Case {
    forms::Control* control;
    QAccessible::Role role;
    QString name, description;
  };
  // Each box is expected to have the same name as its label, and the key is announced on the box,
  // not on the label. The browse buttons need longer names because they share one caption.
  const Case cases[] = {
      {&frm_->Label1, QAccessible::StaticText, QStringLiteral("起動するプログラム"), {}},
      {&frm_->cmbProgram, QAccessible::ComboBox, QStringLiteral("起動するプログラム"),
       QStringLiteral("Alt+P")},
      {&frm_->cmdProgram, QAccessible::PushButton, QStringLiteral("起動するプログラムを参照"), {}},
      {&frm_->Label3, QAccessible::StaticText, QStringLiteral("開くファイル名"), {}},
      {&frm_->cmbOpenFile, QAccessible::ComboBox, QStringLiteral("開くファイル名"),
       QStringLiteral("Alt+F")},
      {&frm_->cmdOpenFile, QAccessible::PushButton, QStringLiteral("開くファイル名を参照"), {}},
      {&frm_->Label2, QAccessible::StaticText, QStringLiteral("最大記憶履歴数（0で制限なし）"), {}},
      {&frm_->txtMaxRecentFiles, QAccessible::EditableText,
       QStringLiteral("最大記憶履歴数（0で制限なし）"), QStringLiteral("Alt+M")},
      {&frm_->Label4, QAccessible::StaticText, QStringLiteral("ウインドウの大きさ"), {}},
      {&frm_->cmbWindouSize, QAccessible::ComboBox, QStringLiteral("ウインドウの大きさ"),
       QStringLiteral("Alt+S")},
      {&frm_->chkShortFileName, QAccessible::CheckBox, QStringLiteral("短いファイル名を使う"),
       QStringLiteral("Alt+D")},
      {&frm_->chkUseCommand, QAccessible::CheckBox, QStringLiteral("COMMAND.COMで起動"),
       QStringLiteral("Alt+O")},
      {&frm_->chkAutoClose, QAccessible::CheckBox, QStringLiteral("終了時に閉じる"),
       QStringLiteral("Alt+C")},
      {&frm_->cmdOK, QAccessible::PushButton, QStringLiteral("OK"), QStringLiteral("Enter")},
      {&frm_->cmdCancel, QAccessible::PushButton, QStringLiteral("キャンセル"),
       QStringLiteral("Esc")},
      {&frm_->Line1[0], QAccessible::Separator, {}, {}},
      {&frm_->Line1[1], QAccessible::Separator, {}, {}},
  };
  // A control added to the form fails here until it gets a row in the table.
  ASSERT_EQ(std::size(cases), frm_->form().Controls().size());
  std::set<QString> focusable;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToQString(c.control->Name()).toStdString());
    QAccessibleInterface* control =
        QAccessible::queryAccessibleInterface(view_->WidgetOf(*c.control));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->role(), c.role);
    EXPECT_EQ(control->text(QAccessible::Name), c.name);
    EXPECT_EQ(control->text(QAccessible::Description), c.description);
    // Only controls that take focus must have distinct names. Label1 and cmbProgram share theirs
    // by design, so inserting the labels too would fail.
    if (control->state().focusable) {
      EXPECT_TRUE(focusable.insert(c.name).second) << "two controls share the name";
    }
  }
  // The caption of the browse buttons stays what the eye reads.
  EXPECT_EQ(Widget<QPushButton>(frm_->cmdProgram)->text(), QStringLiteral("参照"));
  EXPECT_EQ(Widget<QPushButton>(frm_->cmdOpenFile)->text(), QStringLiteral("参照"));

  // A box is named by its label, whatever it holds, also in the edit part the user types in.
  auto* files = Widget<QComboBox>(frm_->cmbOpenFile);
  for (const char16_t* text : {u"", u"/home/u/other.txt"}) {
    frm_->cmbOpenFile.SetText(text);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(files)->text(QAccessible::Name),
              QStringLiteral("開くファイル名"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(files->lineEdit())->text(QAccessible::Name),
              QStringLiteral("開くファイル名"));
  }
  // Each box's label says which box it labels.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(files);
  const auto labels = box->relations(QAccessible::Label);
  // Stops the test before front() could be called on an empty list.
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.front().first->object(), view_->WidgetOf(frm_->Label3));
}

TEST_F(LauncherViewTest, TypingAProgramLoadsItsHistory) {
  WriteIni(kIni);
  Start(u"");
  // With no program given, no window state is selected, which Qt reports as index -1.
  EXPECT_EQ(Widget<QComboBox>(frm_->cmbWindouSize)->currentIndex(), -1);
  EXPECT_FALSE(Widget<QCheckBox>(frm_->chkAutoClose)->isEnabled());
  QLineEdit* edit = Widget<QComboBox>(frm_->cmbProgram)->lineEdit();
  edit->setFocus();
  // The keys arrive one by one and nothing confirms the entry, so the history has to load from the
  // text change alone.
  QTest::keyClicks(edit, QStringLiteral("/usr/bin/viewer"));
  EXPECT_EQ(Widget<QComboBox>(frm_->cmbOpenFile)->lineEdit()->text(),
            QStringLiteral("/home/u/c.png"));
  // The viewer section has no WindowSize, so the first entry is selected.
  EXPECT_EQ(Widget<QComboBox>(frm_->cmbWindouSize)->currentIndex(), 0);
  // The user's check of the interpreter option enables its close option.
  QTest::mouseClick(Widget<QCheckBox>(frm_->chkUseCommand), Qt::LeftButton);
  EXPECT_TRUE(Widget<QCheckBox>(frm_->chkAutoClose)->isEnabled());
}

TEST_F(LauncherViewTest, BrowsingFillsTheBoxFromTheFileDialog) {
  Start(u"");
  chosen_ = {QStringLiteral("/home/u/chosen file.txt")};
  QTest::mouseClick(Widget<QPushButton>(frm_->cmdOpenFile), Qt::LeftButton);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].owner, view_->window());
  EXPECT_EQ(requests_[0].title, QStringLiteral("開くファイル名"));
  EXPECT_EQ(requests_[0].nameFilters, QStringList{QStringLiteral("すべてのファイル (*) (*)")});
  EXPECT_EQ(Widget<QComboBox>(frm_->cmbOpenFile)->lineEdit()->text(),
            QStringLiteral("/home/u/chosen file.txt"));

  chosen_.clear();  // a cancel leaves the box
  QTest::mouseClick(Widget<QPushButton>(frm_->cmdOpenFile), Qt::LeftButton);
  EXPECT_EQ(Widget<QComboBox>(frm_->cmbOpenFile)->lineEdit()->text(),
            QStringLiteral("/home/u/chosen file.txt"));
}

// A browse pressed from the keyboard whose chooser takes no focus from the dialog (the
// desktop portal's is another program's window): Enter in a box presses OK again afterwards,
// whether a file was chosen or not.
TEST_F(LauncherViewTest, EnterPressesOkAfterABrowseFromTheKeyboard) {
  struct Case {
    const char* name;
    QStringList chosen;
  };
  const Case cases[] = {{"cancelled", {}}, {"chosen", {QStringLiteral("/home/u/a.txt")}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(u"/usr/bin/editor %1");
    chosen_ = c.chosen;
    auto* browse = Widget<QPushButton>(frm_->cmdOpenFile);
    browse->setFocus();
    // The space bar presses the focused button, so the browse runs without a mouse click moving
    // the focus.
    QTest::keyClick(browse, Qt::Key_Space);
    ASSERT_FALSE(requests_.empty());
    QLineEdit* edit = Widget<QComboBox>(frm_->cmbOpenFile)->lineEdit();
    edit->setFocus();
    // Checked after the focus has left the browse button, since a focused button in a Qt dialog
    // can take over the default role from OK.
    EXPECT_TRUE(Widget<QPushButton>(frm_->cmdOK)->isDefault());
    edit->setText(QStringLiteral("/home/u/b.txt"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(fake_.starter.calls.size(), 1u) << "OK started the program";
    // fake_ and requests_ outlive the round, so both records are emptied; otherwise the second
    // round would count two starts and could pass its request check on the first round's entry.
    fake_.starter.calls.clear();
    requests_.clear();
    // The view has to go before the next Start replaces the dialog it draws.
    view_.reset();
  }
}

TEST_F(LauncherViewTest, EnterWithoutAProgramWarnsAndStays) {
  Start(u"");
  QLineEdit* edit = Widget<QComboBox>(frm_->cmbOpenFile)->lineEdit();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
  // The mask keeps only the icon bits, so the check holds whichever buttons the box offers.
  EXPECT_EQ(fake_.shell.messageBoxes[0].buttons & 0xF0, kMbIconWarning);
  EXPECT_EQ(fake_.shell.endCalls, 0);
  EXPECT_TRUE(fake_.starter.calls.empty());
}

TEST_F(LauncherViewTest, EscAndTheCloseBoxEndWithoutStarting) {
  struct Case {
    const char* name;
    bool closeBox;
  };
  for (const Case& c : {Case{"Esc", false}, Case{"close box", true}}) {
    SCOPED_TRACE(c.name);
    // The counter lives in fake_ across both rounds, and each round expects exactly one end call.
    fake_.shell.endCalls = 0;
    Start(u"/usr/bin/editor %1");
    if (c.closeBox) {
      view_->window()->close();
    } else {
      // Esc is typed into the edit part of a box, so it has to reach the dialog from there and not
      // from the cancel button.
      QTest::keyClick(Widget<QComboBox>(frm_->cmbProgram)->lineEdit(), Qt::Key_Escape);
    }
    EXPECT_EQ(fake_.shell.endCalls, 1);
    EXPECT_TRUE(frm_->Ended());
    EXPECT_TRUE(fake_.starter.calls.empty());
    view_.reset();
  }
}

}  // namespace
}  // namespace velmora::platform::qt
