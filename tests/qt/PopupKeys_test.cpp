// Keys that close a popup stay in it. Some platforms (Wayland) deliver a key to an open popup as
// a shortcut override, and its press, with the same time stamp, to the window under the popup
// once the override has closed it; the dialog would then press OK. And the matches' popup gives
// Enter back to the dialog when it has nothing to choose.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <vector>

#include "platform/qt/QtFormView.h"
#include "platform/qt/QtSupport.h"
#include "qt/TestDialog.h"

namespace velmora::platform::qt {
namespace {

using test::TestDialog;

const std::vector<std::u16string> kPrograms = {u"xterm -e less %1", u"gimp %1", u"mousepad %1"};
const std::vector<std::u16string> kFiles = {u"/home/user/議事録 第137回.txt",
                                            u"/home/user/議事録 第300回.txt", u"/tmp/a.txt"};

// Sends one key event as the platform would, with its time stamp.
bool Send(QObject* to, QEvent::Type type, int key, quint64 timestamp, bool repeat = false) {
  QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
  event.setTimestamp(timestamp);
  QApplication::sendEvent(to, &event);
  return event.isAccepted();
}

class PopupKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::u16string& entry : kPrograms) dialog.cmbProgram.AddItem(entry);
    for (const std::u16string& entry : kFiles) dialog.cmbOpenFile.AddItem(entry);
    dialog.FillWindowStates();
    view.Show();
    QApplication::setActiveWindow(view.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
  }

  QComboBox* Combo(const forms::ComboBox& box) {
    return qobject_cast<QComboBox*>(view.WidgetOf(box));
  }
  QAbstractItemView* MatchesPopup() {
    return Combo(dialog.cmbOpenFile)->findChild<QCompleter*>()->popup();
  }

  TestDialog dialog;
  FormView view{dialog.form};
};

struct DropDownCase {
  const char* name;
  forms::ComboBox TestDialog::*box;
  int TestDialog::*clicks;  // nullptr: the box's Click is not counted
  int key;
};

TEST_F(PopupKeysTest, TheKeyThatPicksInAnOpenDropDownNeverPressesOk) {
  const DropDownCase cases[] = {
      {"program box, Return", &TestDialog::cmbProgram, &TestDialog::programClicks, Qt::Key_Return},
      {"program box, Enter", &TestDialog::cmbProgram, &TestDialog::programClicks, Qt::Key_Enter},
      {"file box, Return", &TestDialog::cmbOpenFile, &TestDialog::fileClicks, Qt::Key_Return},
      {"file box, Enter", &TestDialog::cmbOpenFile, &TestDialog::fileClicks, Qt::Key_Enter},
      {"window-state list, Return", &TestDialog::cmbWindouSize, nullptr, Qt::Key_Return},
  };
  quint64 time = 1000;
  for (const DropDownCase& c : cases) {
    SCOPED_TRACE(c.name);
    forms::ComboBox& box = dialog.*c.box;
    QComboBox* combo = Combo(box);
    const int okBefore = dialog.okClicks;
    const int clicksBefore = c.clicks ? dialog.*c.clicks : 0;
    combo->setFocus();
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    list->setCurrentIndex(list->model()->index(1, 0));

    // The override reaches the popup, which picks the entry and closes.
    time += 1000;
    Send(list, QEvent::ShortcutOverride, c.key, time);
    EXPECT_FALSE(list->window()->isVisible());
    EXPECT_EQ(box.ListIndex(), 1);
    if (c.clicks) {
      EXPECT_EQ(dialog.*c.clicks, clicksBefore + 1);
    }
    // The press of the same key then reaches the dialog, and repeats while the key is held.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    Send(focus, QEvent::KeyPress, c.key, time);
    Send(focus, QEvent::KeyPress, c.key, time + 500, true);
    Send(focus, QEvent::KeyRelease, c.key, time + 520, true);
    Send(focus, QEvent::KeyPress, c.key, time + 530, true);
    EXPECT_EQ(dialog.okClicks, okBefore) << "the key that closed the list pressed OK";
    Send(focus, QEvent::KeyRelease, c.key, time + 600);
    EXPECT_EQ(dialog.okClicks, okBefore);
    EXPECT_EQ(dialog.cancelClicks, 0);

    // The next press of the key is the user's own: the dialog takes it.
    time += 1000;
    Send(focus, QEvent::KeyPress, c.key, time);
    Send(focus, QEvent::KeyRelease, c.key, time + 80);
    EXPECT_EQ(dialog.okClicks, okBefore + 1) << "a later Enter was lost";
  }
}

TEST_F(PopupKeysTest, AMissedReleaseHoldsBackNoLaterPress) {
  QComboBox* combo = Combo(dialog.cmbProgram);
  combo->setFocus();
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  list->setCurrentIndex(list->model()->index(2, 0));
  Send(list, QEvent::ShortcutOverride, Qt::Key_Return, 5000);
  ASSERT_FALSE(list->window()->isVisible());
  QWidget* focus = QApplication::focusWidget();
  Send(focus, QEvent::KeyPress, Qt::Key_Return, 5000);
  EXPECT_EQ(dialog.okClicks, 0);
  // No release came (it went elsewhere); a new press, of its own time, is the user's.
  Send(focus, QEvent::KeyPress, Qt::Key_Return, 7000);
  EXPECT_EQ(dialog.okClicks, 1);
  EXPECT_EQ(dialog.cmbProgram.Text(), kPrograms[2]);
}

// Types text as key events with their text (QTest::keyClicks knows only ASCII keys).
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

TEST_F(PopupKeysTest, ALetterThatEndsTheMatchesTypesOnAndRepeats) {
  QLineEdit* edit = Combo(dialog.cmbOpenFile)->lineEdit();
  edit->setFocus();
  QAbstractItemView* popup = MatchesPopup();
  TypeText(edit, QStringLiteral("議事録"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
  // The popup gets the key and hands it to the box; with no match left it closes.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  press.setTimestamp(9000);
  QApplication::sendEvent(popup, &press);
  EXPECT_FALSE(popup->isVisible());
  // The held key repeats into the box.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), true);
  repeat.setTimestamp(9500);
  QApplication::sendEvent(QApplication::focusWidget(), &repeat);
  EXPECT_EQ(dialog.cmbOpenFile.Text(), u"議事録xx");
}

TEST_F(PopupKeysTest, EnterWithNothingElseToChooseStartsAtOnce) {
  QLineEdit* edit = Combo(dialog.cmbOpenFile)->lineEdit();
  edit->setFocus();
  QAbstractItemView* popup = MatchesPopup();

  // The whole text of an entry: the popup would offer only that same entry, so none opens and
  // the first Enter presses OK.
  TypeText(edit, ToQString(kFiles[2]));
  QApplication::processEvents();
  EXPECT_FALSE(popup->isVisible()) << "a popup offering only the text itself";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(dialog.okClicks, 1);
  EXPECT_EQ(dialog.cmbOpenFile.Text(), kFiles[2]);

  // A part of two entries: the popup offers them; Enter with none highlighted closes it, leaves
  // the text as typed and presses OK.
  edit->clear();
  TypeText(edit, QStringLiteral("議事録"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
  const int clicks = dialog.fileClicks;
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(dialog.okClicks, 2);
  EXPECT_EQ(dialog.fileClicks, clicks) << "nothing was picked";
  EXPECT_EQ(dialog.cmbOpenFile.Text(), u"議事録");

  // With an entry highlighted, Enter picks it and does not press OK.
  TypeText(edit, QStringLiteral(" 第"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(dialog.okClicks, 2);
  EXPECT_EQ(dialog.cmbOpenFile.Text(), kFiles[0]);
}

}  // namespace
}  // namespace velmora::platform::qt
