// The desktop's recent files in the Qt file box: below the history, under a heading that cannot
// be picked and in a quieter colour; picking one (in the drop-down or among the matches) puts its
// text into the box as typing would, and the history stays as it was.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <vector>

#include "platform/qt/QtFormView.h"
#include "platform/qt/QtSupport.h"
#include "qt/TestDialog.h"

namespace velmora::platform::qt {
namespace {

using test::TestDialog;
using List = std::vector<std::u16string>;

// Drives the real Qt widgets of the file box with two history entries and two offered files, and
// checks the widget's rows against the state of the form control. SetUp adds the history before
// the window is shown and hands over the offered files once the window is active. The tests then
// reach the widget through Combo() and read the results from the dialog's event records. Offered
// files are rows of the Qt model, yet the control's ListCount goes on counting the history alone.
const List kHistory = {u"/home/user/書類/議事録.txt", u"/home/user/notes.txt"};
const List kOffered = {u"/home/user/画像/写真 1.png", u"/home/user/書類/予定表.ods"};

class RecentOfferedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::u16string& entry : kHistory) dialog.cmbOpenFile.AddItem(entry);
    view.Show();
    QApplication::setActiveWindow(view.window());
    // A fatal failure here makes gtest skip the test body, so no keys are sent to a window that
    // never became active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    dialog.cmbOpenFile.SetOffered(kOffered);
  }

  QComboBox* Combo() { return qobject_cast<QComboBox*>(view.WidgetOf(dialog.cmbOpenFile)); }

  // Declared before the view that is built on its form, so the dialog is also destroyed after the
  // view.
  TestDialog dialog;
  FormView view{dialog.form};
};

TEST_F(RecentOfferedTest, OfferedFilesFollowTheHistoryUnderAHeadingInAQuieterColour) {
  QComboBox* combo = Combo();
  QAbstractItemModel* model = combo->model();
  // The history fills rows 0 and 1, so the heading is row 2 and the offered files are rows 3 and
  // 4: five rows in all.
  const int heading = static_cast<int>(kHistory.size());
  ASSERT_EQ(combo->count(), heading + 1 + static_cast<int>(kOffered.size()));
  for (int row = 0; row < heading; ++row) {
    EXPECT_EQ(combo->itemText(row), ToQString(kHistory[static_cast<size_t>(row)]));
    // An invalid role value means that the row names no colour of its own; the offered rows below
    // have to name one.
    EXPECT_FALSE(model->index(row, 0).data(Qt::ForegroundRole).isValid());
  }
  EXPECT_FALSE(combo->itemText(heading).isEmpty());
  EXPECT_EQ(model->flags(model->index(heading, 0)), Qt::NoItemFlags) << "the heading is no entry";
  const QColor normal = combo->view()->palette().color(QPalette::Text);
  for (size_t i = 0; i < kOffered.size(); ++i) {
    const QModelIndex index = model->index(heading + 1 + static_cast<int>(i), 0);
    EXPECT_EQ(index.data().toString(), ToQString(kOffered[i]));
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), ToQString(kOffered[i]));
    EXPECT_NE(index.data(Qt::ForegroundRole).value<QBrush>().color(), normal);
  }
  // A new history (another program's) takes them away until they are offered again.
  dialog.cmbOpenFile.Clear();
  EXPECT_EQ(combo->count(), 0);
}

TEST_F(RecentOfferedTest, PickingAnOfferedFileIsAsIfTypedAndTheHistoryStays) {
  QComboBox* combo = Combo();
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  // 2 + 2 = row 4, past the history (0, 1), the heading (2) and the first offered file (3), which
  // makes it kOffered[1].
  const int second = static_cast<int>(kHistory.size()) + 2;
  list->setCurrentIndex(list->model()->index(second, 0));
  // Shift+Delete takes out nothing that is not the history's.
  QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_TRUE(dialog.fileRemovals.empty());
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(dialog.cmbOpenFile.Text(), kOffered[1]);
  // The picked text is in the box while no entry is selected, just as after typing, which is also
  // why one Change and no Click is expected.
  EXPECT_EQ(dialog.cmbOpenFile.ListIndex(), -1);
  EXPECT_EQ(dialog.cmbOpenFile.ListCount(), static_cast<int16_t>(kHistory.size()));
  EXPECT_EQ(dialog.fileClicks, 0);
  EXPECT_EQ(dialog.fileChanges, List{kOffered[1]});
  EXPECT_EQ(combo->lineEdit()->text(), ToQString(kOffered[1]));
}

TEST_F(RecentOfferedTest, TheMatchesOfferThemToo) {
  QLineEdit* edit = Combo()->lineEdit();
  edit->setFocus();
  for (const QChar c : QStringLiteral("予定")) {
    // The characters travel as the event's text with key code 0, as no key stands for them.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
  QCompleter* matches = Combo()->findChild<QCompleter*>();
  ASSERT_NE(matches, nullptr);
  QAbstractItemView* popup = matches->popup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
  // Only the second offered path contains 予定, and it does so in its file name, so the match cannot
  // depend on the start of the path.
  ASSERT_EQ(matches->completionCount(), 1);
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(dialog.cmbOpenFile.Text(), kOffered[1]);
  EXPECT_EQ(dialog.cmbOpenFile.ListCount(), static_cast<int16_t>(kHistory.size()));
}

}  // namespace
}  // namespace velmora::platform::qt
