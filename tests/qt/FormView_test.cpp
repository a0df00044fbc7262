// The Qt view against the launcher's dialog: layout, model-to-widget mirroring, and user input
// (typing, input-method commits, picks, keys, clicks, drops, the close box) reaching the model.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <functional>

#include "platform/qt/QtFormView.h"
#include "platform/qt/QtSupport.h"
#include "qt/TestDialog.h"

namespace velmora::platform::qt {
namespace {

using test::TestDialog;

// The texts are turned into UTF-8 so that the test framework can print them in traces and failure
// messages.
std::string Utf8(const std::u16string& text) {
  return ToQString(text).toStdString();
}
std::string Utf8(const QString& text) {
  return text.toStdString();
}

class FormViewTest : public ::testing::Test {
 protected:
  template <class W>
  W* Widget(const forms::Control& control) {
    // The cast gives null when the control's widget is of another class, so the expectation checks
    // the kind of widget as well as its presence.
    W* widget = qobject_cast<W*>(view.WidgetOf(control));
    EXPECT_NE(widget, nullptr) << Utf8(control.Name());
    return widget;
  }
  // Only for the editable boxes: a QComboBox that is not editable, such as the one of
  // cmbWindouSize, has no line edit.
  QLineEdit* EditOf(forms::ComboBox& box) { return Widget<QComboBox>(box)->lineEdit(); }

  // Keyboard focus and access keys work only in the active window, so tests that check either call
  // this first.
  void ShowActive() {
    view.Show();
    QApplication::setActiveWindow(view.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
  }

  // An input method's commit of text at the cursor.
  static void Commit(QWidget* target, const QString& text) {
    QInputMethodEvent event(QString(), {});
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
  }

  // Turns twips into whole pixels by the scale of the fixture's view, also in tests that build a
  // view of their own. At 15 twips a pixel, 7350 gives 490.
  int Px(double twips) const { return static_cast<int>(std::lround(twips / view.TwipsPerPixel())); }

  // Declared before the view, which is built on the dialog's form. Members are destroyed in
  // reverse order, so the view goes first while the form still exists.
  TestDialog dialog;
  int closes = 0;
  // The handler only counts. A test can therefore tell a request to close from a click on the
  // cancel button, which the dialog counts on its own.
  FormView view{dialog.form, [this] { ++closes; }};
};

TEST_F(FormViewTest, WindowIsAFixedDialogOfTheFormsCaptionSizeAndFont) {
  // This dialog and the view below hide the fixture's own, so that the captions are in place
  // before the view is built from them.
  TestDialog dialog;
  dialog.UseFittingCaptions();
  FormView view(dialog.form);
  QDialog* window = view.window();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora"));
  // Equal smallest and largest sizes are what keep the user from resizing the window.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->width(), Px(7350));
  EXPECT_EQ(window->height(), Px(2880));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_NEAR(window->font().pointSizeF(), 9.0, 0.01);
  // The family actually used can draw Japanese: the named one or a Japanese fallback.
  const QString used = QFontInfo(window->font()).family();
  EXPECT_TRUE(QFontDatabase::families(QFontDatabase::Japanese).contains(used)) << Utf8(used);
  // The form's handle and the widget must lead to each other in both directions.
  EXPECT_EQ(dialog.form.hWnd(), HandleOfWidget(window));
  EXPECT_EQ(WidgetOfHandle(dialog.form.hWnd()), window);
}

TEST_F(FormViewTest, WorkAfterTheFirstPaintWaitsForIt) {
  // Counts the window's paint events as they are done.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      // A filter sees the event before the window does. Returning false lets the paint go on as
      // usual.
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  view.window()->installEventFilter(&counter);
  std::vector<std::pair<std::string, int>> ran;  // what ran, and how many paints were done then
  view.AfterFirstPaint([&] { ran.emplace_back("icon", counter.paints); });
  view.AfterFirstPaint([&] { ran.emplace_back("keys", counter.paints); });
  // One turn of the event loop would run work that was merely posted, so an empty list shows that
  // the work really waits for the paint.
  QApplication::processEvents();
  EXPECT_TRUE(ran.empty()) << "nothing runs before the window is shown and painted";

  ShowActive();
  // The wait keeps the event loop turning until both pieces have run. They must run in the order
  // they were given.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran[0].first, "icon");
  EXPECT_EQ(ran[1].first, "keys");
  EXPECT_GE(ran[0].second, 1);
  // Work given afterwards runs at the next turn of the event loop, not inside the call.
  view.AfterFirstPaint([&] { ran.emplace_back("late", counter.paints); });
  // Checked straight after the call, before the event loop turns again: a third entry here would
  // mean the work ran inside AfterFirstPaint.
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }));
  // The counter is a local of this test and ends before the fixture's window does, so it is taken
  // off first.
  view.window()->removeEventFilter(&counter);
}

TEST_F(FormViewTest, ControlsSitAtTheirTwipsPlaces) {
  // Captions short enough for their places, in a font whose lines fit the rows: nothing needs
  // to move.
  TestDialog dialog(u"IPAGothic");
  dialog.UseFittingCaptions();
  FormView view(dialog.form);
  struct Case {
    forms::Control* control;
    bool exact;  // check boxes may grow around their centre and to the right to fit
  };
  const Case cases[] = {
      {&dialog.cmbProgram, true},        {&dialog.cmdProgram, true},
      {&dialog.cmbOpenFile, true},       {&dialog.cmdOpenFile, true},
      {&dialog.txtMaxRecentFiles, true}, {&dialog.cmbWindouSize, true},
      {&dialog.chkShortFileName, false}, {&dialog.chkUseCommand, false},
      {&dialog.chkAutoClose, false},     {&dialog.cmdOK, true},
      {&dialog.cmdCancel, true},
  };
  for (const Case& c : cases) {
    const forms::Control& control = *c.control;
    const QRect place = view.WidgetOf(control)->geometry();
    SCOPED_TRACE(Utf8(control.Name()));
    EXPECT_EQ(place.left(), Px(control.Left()));
    // The width is the distance between two rounded edges and not the rounded width, so that
    // controls sharing an edge in twips share it in pixels. At 15 twips a pixel, a left of 110 and
    // a width of 110 give 15 - 7 = 8, where rounding the width alone would give 7.
    const int width = Px(control.Left() + control.Width()) - Px(control.Left());
    const int top = Px(control.Top());
    const int height = Px(control.Top() + control.Height()) - top;
    if (c.exact) {
      EXPECT_EQ(place.width(), width);
      EXPECT_EQ(place.top(), top);
      EXPECT_EQ(place.height(), height);
    } else {
      // A check box is as wide as the form says unless its text needs more. The left edge stays in
      // place, so the extra width goes to the right.
      EXPECT_EQ(place.width(), std::max(width, view.WidgetOf(control)->sizeHint().width()));
      EXPECT_GE(place.height(), height);
      // Whole pixels can put the centre one off. A place at 10 with height 17 has its centre at
      // 18; a box grown to 20 rows from 8 to 27 has it at 17.
      EXPECT_LE(std::abs(place.center().y() - (top + (height - 1) / 2)), 1);
    }
  }
  // Labels keep their corner and take the size of their text.
  for (forms::Label* label : {&dialog.Label1, &dialog.Label2, &dialog.Label3, &dialog.Label4}) {
    auto* widget = qobject_cast<QLabel*>(view.WidgetOf(*label));
    ASSERT_NE(widget, nullptr);
    SCOPED_TRACE(Utf8(label->Name()));
    EXPECT_EQ(widget->pos(), QPoint(Px(label->Left()), Px(label->Top())));
    // The form's width and height of a label are not compared: its text decides the size, and only
    // the corner comes from the form.
    EXPECT_EQ(widget->size(), widget->sizeHint());
  }
}

TEST_F(FormViewTest, SeparatorLinesAreOnePixelInThePalettesColours) {
  // The palette belongs to the whole application, so it is saved here and put back at the end for
  // the tests that run afterwards.
  const QPalette saved = QApplication::palette();
  QPalette palette = saved;
  palette.setColor(QPalette::Dark, QColor(0x12, 0x34, 0x56));
  palette.setColor(QPalette::Light, QColor(0xAB, 0xCD, 0xEF));
  QApplication::setPalette(palette);

  TestDialog dialog;
  dialog.UseFittingCaptions();
  FormView view(dialog.form);
  QWidget* shadow = view.WidgetOf(dialog.Line1[0]);
  QWidget* light = view.WidgetOf(dialog.Line1[1]);
  // Both end points belong to the line, hence the one added to the height. At 15 twips a pixel the
  // line starts at x 376 and runs from y 8 to y 184, which is 177 rows.
  EXPECT_EQ(shadow->geometry(), QRect(Px(5640), Px(120), 1, Px(2760) - Px(120) + 1));
  EXPECT_EQ(light->x(), shadow->x() + 1);

  // A height between the line's ends at 120 and 2760 twips, so the pixels read below lie on the
  // two lines.
  const int y = Px(1500);
  QImage image = view.window()->grab().toImage();
  EXPECT_EQ(image.pixelColor(shadow->x(), y), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(image.pixelColor(light->x(), y), QColor(0xAB, 0xCD, 0xEF));

  // A new colour scheme shows at the next paint.
  palette.setColor(QPalette::Dark, QColor(0x20, 0x40, 0x60));
  // Nothing tells the view about the new palette here, so a colour stored when the view was built
  // would fail the next check.
  QApplication::setPalette(palette);
  image = view.window()->grab().toImage();
  EXPECT_EQ(image.pixelColor(shadow->x(), y), QColor(0x20, 0x40, 0x60));

  // A line moved in the model moves on the screen.
  dialog.Line1[1].SetX1(5700);
  // Each setter moves one end. The place is checked only when both ends share the same x and the
  // line is upright again.
  dialog.Line1[1].SetX2(5700);
  EXPECT_EQ(light->x(), Px(5700));
  QApplication::setPalette(saved);
}

TEST_F(FormViewTest, TabOrderFollowsTabIndexAndLabelsLeadToTheNextControl) {
  const std::vector<forms::Control*> order = {&dialog.cmbProgram,        &dialog.cmdProgram,
                                              &dialog.cmbOpenFile,       &dialog.cmdOpenFile,
                                              &dialog.txtMaxRecentFiles, &dialog.cmbWindouSize,
                                              &dialog.chkShortFileName,  &dialog.chkUseCommand,
                                              &dialog.chkAutoClose,      &dialog.cmdOK,
                                              &dialog.cmdCancel};
  // Walk the focus chain from the first control, skipping the inner parts of the combo boxes.
  std::vector<QWidget*> wanted;
  for (forms::Control* control : order) wanted.push_back(view.WidgetOf(*control));
  std::vector<QWidget*> chain;
  // The focus chain is a ring that also holds widgets no control stands for, such as the line
  // edits inside combo boxes. Only wanted widgets are collected, in the order they are met.
  for (QWidget* w = wanted.front(); chain.size() < wanted.size(); w = w->nextInFocusChain()) {
    if (std::find(wanted.begin(), wanted.end(), w) != wanted.end()) chain.push_back(w);
    // Back at the first widget the walk ends. Without this a wanted widget missing from the ring
    // would keep the loop going for ever, as the chain would never reach its full size.
    if (w->nextInFocusChain() == wanted.front()) break;
  }
  EXPECT_EQ(chain, wanted);

  struct Case {
    forms::Label* label;
    forms::Control* buddy;
    QString shown;
  };
  // A label leads to the control that follows it in tab order, whatever its number: Label3 belongs
  // to the file box and Label2 to the history length. The ampersand stays in the text, where Qt
  // reads it as the access key.
  const Case cases[] = {
      {&dialog.Label1, &dialog.cmbProgram, QStringLiteral("起動するプログラム(&P):")},
      {&dialog.Label3, &dialog.cmbOpenFile, QStringLiteral("開くファイル名(&F):")},
      {&dialog.Label2, &dialog.txtMaxRecentFiles,
       QStringLiteral("最大記憶履歴数（0で制限なし）(&M):")},
      {&dialog.Label4, &dialog.cmbWindouSize, QStringLiteral("ウインドウの大きさ(&S):")},
  };
  for (const Case& c : cases) {
    auto* label = Widget<QLabel>(*c.label);
    SCOPED_TRACE(Utf8(c.label->Name()));
    EXPECT_EQ(label->buddy(), view.WidgetOf(*c.buddy));
    EXPECT_EQ(label->text(), c.shown);
  }
}

TEST_F(FormViewTest, AccessibleNamesFollowTheModel) {
  const auto name = [this](const forms::Control& control) {
    return QAccessible::queryAccessibleInterface(view.WidgetOf(control))->text(QAccessible::Name);
  };
  const auto description = [this](const forms::Control& control) {
    return QAccessible::queryAccessibleInterface(view.WidgetOf(control))
        ->text(QAccessible::Description);
  };
  // Without a name of its own a button is called by its caption. Once a name is set it replaces
  // the caption for assistive tools, while the face of the button keeps its text.
  EXPECT_EQ(name(dialog.cmdProgram), QStringLiteral("参照"));
  dialog.cmdProgram.SetAccessibleName(u"起動するプログラムを参照");
  EXPECT_EQ(name(dialog.cmdProgram), QStringLiteral("起動するプログラムを参照"));
  EXPECT_EQ(Widget<QPushButton>(dialog.cmdProgram)->text(), QStringLiteral("参照"));

  // A new caption of a label renames the box it leads to, and its access key.
  dialog.Label3.SetCaption(u"文書(&B):");
  // The name is the caption without the access key in brackets and without the colon. The key
  // appears in the description instead, as "Alt+B", until the model sets a description of its own.
  EXPECT_EQ(name(dialog.cmbOpenFile), QStringLiteral("文書"));
  EXPECT_EQ(description(dialog.cmbOpenFile), QStringLiteral("Alt+B"));
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(EditOf(dialog.cmbOpenFile))->text(QAccessible::Name),
      QStringLiteral("文書"));
  dialog.cmbOpenFile.SetAccessibleDescription(u"履歴から選べます");
  EXPECT_EQ(description(dialog.cmbOpenFile), QStringLiteral("履歴から選べます"));

  // The box's text is its value, never its name.
  dialog.FillWindowStates();
  dialog.cmbWindouSize.SetListIndex(1);
  QAccessibleInterface* states =
      QAccessible::queryAccessibleInterface(view.WidgetOf(dialog.cmbWindouSize));
  EXPECT_EQ(states->text(QAccessible::Name), QStringLiteral("ウインドウの大きさ"));
  EXPECT_EQ(states->text(QAccessible::Value), QStringLiteral("最小化"));
  // A list that can only be picked from must not be announced as a text field, unlike the program
  // box below.
  EXPECT_FALSE(states->state().editable);
  EXPECT_TRUE(
      QAccessible::queryAccessibleInterface(view.WidgetOf(dialog.cmbProgram))->state().editable);
  // The list is a child of the box, and opens through the box's action.
  ASSERT_EQ(states->childCount(), 1);
  EXPECT_EQ(states->child(0)->role(), QAccessible::List);
  // The list can open only in a window that is shown, so the window comes up before the action is
  // run.
  ShowActive();
  states->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_TRUE(Widget<QComboBox>(dialog.cmbWindouSize)->view()->isVisible());
  EXPECT_TRUE(states->state().expanded);
  // The same action closes a list that is open, so running it twice must leave the list hidden.
  states->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_FALSE(Widget<QComboBox>(dialog.cmbWindouSize)->view()->isVisible());
}

TEST_F(FormViewTest, AccessKeyOfALabelMovesTheFocusToItsBox) {
  ShowActive();
  // The first control in tab order has the focus once the window is active.
  EXPECT_TRUE(view.WidgetOf(dialog.cmbProgram)->hasFocus());
  // The key goes to the window and not to a box: it has to find the label by its access key and
  // then reach the label's box.
  QTest::keyClick(view.window(), Qt::Key_F, Qt::AltModifier);
  EXPECT_TRUE(view.WidgetOf(dialog.cmbOpenFile)->hasFocus());
  QTest::keyClick(view.window(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(view.WidgetOf(dialog.cmbWindouSize)->hasFocus());
}

TEST_F(FormViewTest, AnAltKeyThatIsNoAccessKeyTypesNothing) {
  struct Case {
    const char* name;
    QWidget* target;
    std::vector<std::u16string>* changes;
  };
  ShowActive();
  dialog.cmbProgram.SetText(u"xterm -e less %1");
  dialog.txtMaxRecentFiles.SetText(u"5");
  const Case cases[] = {
      {"cmbProgram", EditOf(dialog.cmbProgram), &dialog.programChanges},
      {"cmbOpenFile", EditOf(dialog.cmbOpenFile), &dialog.fileChanges},
      {"txtMaxRecentFiles", Widget<QLineEdit>(dialog.txtMaxRecentFiles), &dialog.maxRecentChanges},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.target->setFocus();
    auto* edit = qobject_cast<QLineEdit*>(c.target);
    ASSERT_NE(edit, nullptr);
    const QString before = edit->text();
    // The text set from code above may have been recorded as a change, so the record is emptied
    // before the keys are sent.
    c.changes->clear();
    // None of these is an access key in this dialog. Each is sent with and without Shift, and the
    // text, the record of changes and the focus must all stay as they were.
    for (Qt::Key key : {Qt::Key_X, Qt::Key_Q, Qt::Key_1, Qt::Key_Period}) {
      QTest::keyClick(c.target, key, Qt::AltModifier);
      QTest::keyClick(c.target, key, Qt::AltModifier | Qt::ShiftModifier);
    }
    EXPECT_EQ(edit->text(), before);
    EXPECT_TRUE(c.changes->empty());
    EXPECT_TRUE(c.target->hasFocus());
    // The same key without Alt types, and an access key still leads to its box.
    QTest::keyClick(c.target, Qt::Key_X);
    // This holds for the history length too: "5" becomes "5x", so the view itself keeps no letters
    // out of that box.
    EXPECT_EQ(edit->text(), before + u'x');
  }
  QTest::keyClick(view.window(), Qt::Key_P, Qt::AltModifier);
  EXPECT_TRUE(view.WidgetOf(dialog.cmbProgram)->hasFocus());
}

TEST_F(FormViewTest, EachTypedCharacterIsOneChange) {
  struct Case {
    const char* name;
    QLineEdit* edit;
    std::vector<std::u16string>* changes;
    std::vector<std::u16string> wanted;
  };
  // The box must start empty and its record with it, so that the two typed digits give exactly "1"
  // and "12".
  dialog.txtMaxRecentFiles.SetText(u"");
  dialog.maxRecentChanges.clear();
  const Case cases[] = {
      {"cmbProgram",
       EditOf(dialog.cmbProgram),
       &dialog.programChanges,
       {u"a", u"a:", u"a:\\", u"a:\\x"}},
      {"cmbOpenFile", EditOf(dialog.cmbOpenFile), &dialog.fileChanges, {u"f", u"f."}},
      {"txtMaxRecentFiles",
       Widget<QLineEdit>(dialog.txtMaxRecentFiles),
       &dialog.maxRecentChanges,
       {u"1", u"12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string typed;
    // The loop keeps only the last step, which is the whole text to type. The earlier steps are
    // what the box must hold after each key.
    for (const std::u16string& step : c.wanted) typed = Utf8(step);
    QTest::keyClicks(c.edit, QString::fromStdString(typed));
    EXPECT_EQ(*c.changes, c.wanted);
    EXPECT_EQ(c.edit->text(), QString::fromStdString(typed));
  }
  EXPECT_EQ(dialog.cmbProgram.Text(), u"a:\\x");
  EXPECT_EQ(dialog.txtMaxRecentFiles.Text(), u"12");

  // Backspace is a change of its own too.
  QTest::keyClick(EditOf(dialog.cmbProgram), Qt::Key_Backspace);
  EXPECT_EQ(dialog.programChanges.back(), u"a:\\");
  // Typing raises changes only. A click stands for a pick from the list, and none was made.
  EXPECT_EQ(dialog.programClicks, 0);
}

TEST_F(FormViewTest, AnInputMethodCommitRaisesOneChangePerCharacter) {
  struct Case {
    const char* name;
    QString before;
    int cursor;
    QString commit;
    std::vector<std::u16string> wanted;
  };
  // Each case gives the text and the cursor before the commit, and then the text the model must
  // hold after each character. With "C:\.txt" and the cursor at 3, the new characters go in just
  // before the dot.
  const Case cases[] = {
      {"into an empty box", {}, 0, QStringLiteral("日本語"), {u"日", u"日本", u"日本語"}},
      {"at the cursor in the middle",
       QStringLiteral("C:\\.txt"),
       3,
       QStringLiteral("文書"),
       {u"C:\\文.txt", u"C:\\文書.txt"}},
      {"a character outside the basic plane counts once",
       QStringLiteral("x"),
       1,
       QStringLiteral("\U00020B9F字"),
       {u"x\U00020B9F", u"x\U00020B9F字"}},
      {"a single character", {}, 0, QStringLiteral("あ"), {u"あ"}},
  };
  QLineEdit* edit = EditOf(dialog.cmbOpenFile);
  ShowActive();
  edit->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.cmbOpenFile.SetText(ToU16(c.before));
    edit->setCursorPosition(c.cursor);
    // Setting the starting text may itself be recorded as a change, so only what the commit raises
    // is kept.
    dialog.fileChanges.clear();
    Commit(edit, c.commit);
    EXPECT_EQ(dialog.fileChanges, c.wanted);
    EXPECT_EQ(edit->text(), ToQString(c.wanted.back()));
    // Positions count UTF-16 units and not characters. The commit with the character outside the
    // basic plane has two characters but three units, so the cursor goes from 1 to 4 after only
    // two changes.
    EXPECT_EQ(edit->cursorPosition(), c.cursor + c.commit.size());
  }
}

TEST_F(FormViewTest, PickingFromTheListIsAClickWithTheEntrysText) {
  for (const char16_t* name : {u"C:\\A.EXE", u"C:\\B.EXE", u"C:\\C.EXE"}) {
    dialog.cmbProgram.AddItem(name, 0);  // at the top, as the program list is filled
  }
  auto* combo = Widget<QComboBox>(dialog.cmbProgram);
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("C:\\C.EXE"));
  EXPECT_EQ(combo->itemText(2), QStringLiteral("C:\\A.EXE"));

  ShowActive();
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  // Row 1 is the middle one. Each name went in at the top, so the rows read C, B, A.
  const QRect item = list->visualRect(list->model()->index(1, 0));
  // An item view takes its mouse events through its viewport, so the click goes there and not to
  // the list itself.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
  EXPECT_EQ(dialog.programClicks, 1);
  // A pick raises one click and no change, although the text of the box is now another one.
  EXPECT_TRUE(dialog.programChanges.empty());
  EXPECT_EQ(dialog.cmbProgram.Text(), u"C:\\B.EXE");
  EXPECT_EQ(dialog.cmbProgram.ListIndex(), 1);
  EXPECT_EQ(combo->currentText(), QStringLiteral("C:\\B.EXE"));

  // The arrow key moves to the next entry, as a pick too.
  QTest::keyClick(combo, Qt::Key_Down);
  // The pick closed the list, so the arrow works on the box itself: from row 1 to row 2, which is
  // A.EXE.
  EXPECT_EQ(dialog.programClicks, 2);
  EXPECT_EQ(dialog.cmbProgram.Text(), u"C:\\A.EXE");
}

TEST_F(FormViewTest, EndingAnEditThatMatchesAnEntryIsNoPick) {
  dialog.cmbProgram.AddItem(u"C:\\A.EXE");
  ShowActive();
  QLineEdit* edit = EditOf(dialog.cmbProgram);
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("C:\\A.EXE"));
  // Leaving the box, and Enter, both end the edit.
  view.WidgetOf(dialog.cmdProgram)->setFocus();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  // By itself an editable QComboBox looks its text up among the entries when an edit ends and
  // selects the match. The view must not pass that on to the model as a pick.
  EXPECT_EQ(dialog.programClicks, 0);
  EXPECT_EQ(dialog.cmbProgram.Text(), u"C:\\A.EXE");
  // One change for each of the eight characters typed, and none for leaving the box or for Enter.
  EXPECT_EQ(dialog.programChanges.size(), 8u);
  EXPECT_EQ(dialog.okClicks, 1);  // Enter went on to the default button
  EXPECT_EQ(Widget<QComboBox>(dialog.cmbProgram)->count(), 1);  // and added nothing
}

TEST_F(FormViewTest, EndingAnEditThatMatchesAnEntryLeavesTheBoxAsItIs) {
  dialog.cmbProgram.AddItem(u"C:\\B.EXE");
  dialog.cmbProgram.AddItem(u"C:\\A.EXE");
  ShowActive();
  auto* combo = Widget<QComboBox>(dialog.cmbProgram);
  QLineEdit* edit = EditOf(dialog.cmbProgram);
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("C:\\A.EXE"));
  // Typed text selects nothing, even when it equals the entry in row 1.
  ASSERT_EQ(combo->currentIndex(), -1);
  int indexChanges = 0;
  int textChanges = 0;
  // Connected after the typing, so both counters see only what the ends of the edit do. They would
  // also catch a selection that is made and undone again, which the final state alone would not
  // show.
  QObject::connect(combo, &QComboBox::currentIndexChanged, [&] { ++indexChanges; });
  QObject::connect(edit, &QLineEdit::textChanged, [&] { ++textChanges; });
  // Neither end of the edit makes the entry current, not even for a moment.
  view.WidgetOf(dialog.cmdProgram)->setFocus();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(indexChanges, 0);
  EXPECT_EQ(textChanges, 0);
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(edit->text(), QStringLiteral("C:\\A.EXE"));
  EXPECT_EQ(dialog.cmbProgram.ListIndex(), -1);
  EXPECT_EQ(dialog.okClicks, 1);
}

TEST_F(FormViewTest, EnterAndEscReachTheDefaultAndCancelButtons) {
  ShowActive();
  struct Case {
    const char* name;
    QWidget* focus;
    Qt::Key key;
    int ok, cancel, browse;
  };
  // The three numbers are the clicks expected on OK, on Cancel and on the program's browse button.
  // Only a focused button takes Enter for itself; elsewhere the key goes on to the default button.
  const Case cases[] = {
      {"Enter in the file box", EditOf(dialog.cmbOpenFile), Qt::Key_Return, 1, 0, 0},
      {"keypad Enter in the history length", view.WidgetOf(dialog.txtMaxRecentFiles), Qt::Key_Enter,
       1, 0, 0},
      {"Enter on a check box", view.WidgetOf(dialog.chkShortFileName), Qt::Key_Return, 1, 0, 0},
      {"Enter on a focused button presses that button", view.WidgetOf(dialog.cmdProgram),
       Qt::Key_Return, 0, 0, 1},
      {"Esc in the program box", EditOf(dialog.cmbProgram), Qt::Key_Escape, 0, 1, 0},
      {"Esc in the window-state list", view.WidgetOf(dialog.cmbWindouSize), Qt::Key_Escape, 0, 1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.okClicks = dialog.cancelClicks = dialog.browseProgramClicks = 0;
    c.focus->setFocus();
    // The Enter key of the keypad arrives with the keypad modifier on a real keyboard, so the test
    // sends it in the same way.
    QTest::keyClick(c.focus, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_EQ(dialog.okClicks, c.ok);
    EXPECT_EQ(dialog.cancelClicks, c.cancel);
    EXPECT_EQ(dialog.browseProgramClicks, c.browse);
  }
  // Esc clicks the cancel button in the model. It does not run the close handler, which belongs to
  // the close box.
  EXPECT_EQ(closes, 0);

  // A disabled default button is not pressed.
  dialog.okClicks = 0;
  // Disabled through the model, so this also covers the way the setting takes to the widget.
  dialog.cmdOK.SetEnabled(false);
  EditOf(dialog.cmbOpenFile)->setFocus();
  QTest::keyClick(EditOf(dialog.cmbOpenFile), Qt::Key_Return);
  EXPECT_EQ(dialog.okClicks, 0);
}

// Enter presses the button that is the default at that moment, when it is visible, and only
// without modifiers (keypad Enter with any), as QDialog's own handling of the key does.
TEST_F(FormViewTest, EnterPressesTheVisibleDefaultButtonOfTheMoment) {
  ShowActive();
  QLineEdit* edit = EditOf(dialog.cmbOpenFile);
  auto* ok = Widget<QPushButton>(dialog.cmdOK);
  auto* cancel = Widget<QPushButton>(dialog.cmdCancel);
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int ok;
  };
  // The modifiers decide by key: the main Enter with Shift or Ctrl presses nothing, while the
  // keypad's Enter presses OK even with Alt.
  const Case cases[] = {
      {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, 0},
      {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, 0},
      {"Alt+keypad Enter", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, 1},
      {"Enter", Qt::Key_Return, Qt::NoModifier, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.okClicks = 0;
    edit->setFocus();
    QTest::keyClick(edit, c.key, c.modifiers);
    EXPECT_EQ(dialog.okClicks, c.ok);
  }

  // The default moved to another button: Enter presses that one.
  dialog.okClicks = 0;
  // Set on the widget and not in the model, so the view has to ask for the default button at the
  // time of the key and cannot rely on the one it was built with.
  cancel->setDefault(true);
  ASSERT_FALSE(ok->isDefault());
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(dialog.okClicks, 0);
  EXPECT_EQ(dialog.cancelClicks, 1);

  // A hidden default button is not pressed, and no other button is in its place.
  dialog.cancelClicks = 0;
  ok->setDefault(true);
  // OK is still the default but out of sight. Cancel must not step in for it, so both counts stay
  // at zero.
  ok->hide();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(dialog.okClicks, 0);
  EXPECT_EQ(dialog.cancelClicks, 0);
  EXPECT_EQ(closes, 0);
}

// Enter is the dialog's own key, not a shortcut: where no widget takes its shortcut override,
// the window does; other keys' overrides stay free, so that their shortcuts are still searched.
TEST_F(FormViewTest, OnlyEnterIsTakenFromTheShortcuts) {
  ShowActive();
  struct Case {
    const char* name;
    QWidget* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool taken;
  };
  const Case cases[] = {
      {"Enter in the file box", EditOf(dialog.cmbOpenFile), Qt::Key_Return, Qt::NoModifier, true},
      {"keypad Enter on a check box", view.WidgetOf(dialog.chkShortFileName), Qt::Key_Enter,
       Qt::KeypadModifier, true},
      {"Ctrl+Enter in the file box", EditOf(dialog.cmbOpenFile), Qt::Key_Return,
       Qt::ControlModifier, false},
      {"an access key", EditOf(dialog.cmbOpenFile), Qt::Key_P, Qt::AltModifier, false},
      {"Esc in the program box", EditOf(dialog.cmbProgram), Qt::Key_Escape, Qt::NoModifier, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.focus->setFocus();
    // Qt sends this event to the focused widget before it searches the shortcuts. Accepting it
    // means the key is wanted as an ordinary key press, and the search is left out.
    QKeyEvent override(QEvent::ShortcutOverride, c.key, c.modifiers);
    // A new event starts out accepted. Unless that is cleared first, every case would look taken
    // whether or not a widget wanted the key.
    override.ignore();
    QApplication::sendEvent(c.focus, &override);
    EXPECT_EQ(override.isAccepted(), c.taken);
  }
  // And Enter, so taken, still presses the default button.
  QTest::keyClick(EditOf(dialog.cmbOpenFile), Qt::Key_Return);
  EXPECT_EQ(dialog.okClicks, 1);
}

TEST_F(FormViewTest, ButtonClicksReachTheModel) {
  ShowActive();
  QTest::mouseClick(Widget<QPushButton>(dialog.cmdOpenFile), Qt::LeftButton);
  QTest::mouseClick(Widget<QPushButton>(dialog.cmdCancel), Qt::LeftButton);
  EXPECT_EQ(dialog.browseFileClicks, 1);
  EXPECT_EQ(dialog.cancelClicks, 1);
  // The cancel button only reports its click to the model. The view does not close the window or
  // run the close handler by itself.
  EXPECT_EQ(closes, 0);
}

TEST_F(FormViewTest, TheCloseBoxRunsTheCloseHandlerOnly) {
  ShowActive();
  view.window()->close();
  // The close box is reported once and by its own way, without being turned into a click on the
  // cancel button.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(dialog.cancelClicks, 0);
  EXPECT_EQ(dialog.okClicks, 0);
}

TEST_F(FormViewTest, WindowStateListShowsItsEntriesAndTheModelsSelection) {
  auto* combo = Widget<QComboBox>(dialog.cmbWindouSize);
  EXPECT_FALSE(combo->isEditable());
  dialog.FillWindowStates();
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("通常"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("最小化"));
  EXPECT_EQ(combo->itemText(2), QStringLiteral("最大化"));
  // A QComboBox selects the first entry added to an empty list by itself. The model has selected
  // nothing at this point, so the widget must show no selection either.
  EXPECT_EQ(combo->currentIndex(), -1);
  dialog.cmbWindouSize.SetListIndex(2);
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(combo->currentText(), QStringLiteral("最大化"));
  dialog.cmbWindouSize.SetListIndex(-1);
  EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(FormViewTest, ModelChangesShowAtOnce) {
  auto* files = Widget<QComboBox>(dialog.cmbOpenFile);
  // A history replaced from code: cleared, refilled, its first entry in the box.
  dialog.cmbOpenFile.AddItem(u"old");
  dialog.cmbOpenFile.Clear();
  // Each name goes in at the top, so the list reads a.txt, b.txt, c.txt and the text set next is
  // a.txt.
  for (const char16_t* name : {u"c.txt", u"b.txt", u"a.txt"}) dialog.cmbOpenFile.AddItem(name, 0);
  dialog.cmbOpenFile.SetText(dialog.cmbOpenFile.List(0));
  ASSERT_EQ(files->count(), 3);
  EXPECT_EQ(files->itemText(0), QStringLiteral("a.txt"));
  EXPECT_EQ(files->itemText(2), QStringLiteral("c.txt"));
  EXPECT_EQ(files->lineEdit()->text(), QStringLiteral("a.txt"));
  dialog.cmbOpenFile.RemoveItem(1);
  ASSERT_EQ(files->count(), 2);
  EXPECT_EQ(files->itemText(1), QStringLiteral("c.txt"));
  // Taking out another entry must leave the text in the box alone.
  EXPECT_EQ(files->lineEdit()->text(), QStringLiteral("a.txt"));

  dialog.txtMaxRecentFiles.SetText(u"25");
  EXPECT_EQ(Widget<QLineEdit>(dialog.txtMaxRecentFiles)->text(), QStringLiteral("25"));
  dialog.cmdOK.SetCaption(u"実行(&R)");
  EXPECT_EQ(Widget<QPushButton>(dialog.cmdOK)->text(), QStringLiteral("実行(&R)"));
  dialog.cmbProgram.SetEnabled(false);
  EXPECT_FALSE(view.WidgetOf(dialog.cmbProgram)->isEnabled());
}

TEST_F(FormViewTest, TheWidgetsListFollowsEveryChangeOfTheModelsList) {
  struct Step {
    const char* name;
    std::function<void(forms::ComboBox&)> change;
  };
  // The steps build on each other and must keep their order. In cmbOpenFile the list grows to a,
  // b, c, d and row 2, "c", is picked; removing row 0 moves the selection to row 1, and removing
  // row 1 then takes out the picked entry and leaves b, d.
  const Step steps[] = {
      {"the first entry of an empty list is neither picked nor typed",
       [](forms::ComboBox& b) { b.AddItem(u"b"); }},
      {"at the top", [](forms::ComboBox& b) { b.AddItem(u"a", 0); }},
      {"at the end", [](forms::ComboBox& b) { b.AddItem(u"d"); }},
      {"in the middle", [](forms::ComboBox& b) { b.AddItem(u"c", 2); }},
      {"a pick from code", [](forms::ComboBox& b) { b.SetListIndex(2); }},
      {"an entry before the picked one goes", [](forms::ComboBox& b) { b.RemoveItem(0); }},
      {"the picked one goes", [](forms::ComboBox& b) { b.RemoveItem(1); }},
      {"a typed text, then an entry at the top",
       [](forms::ComboBox& b) {
         b.SetText(u"typed");
         b.AddItem(u"top", 0);
       }},
      {"the last entries go",
       [](forms::ComboBox& b) {
         while (b.ListCount() > 0) b.RemoveItem(static_cast<int16_t>(b.ListCount() - 1));
       }},
      {"filled again and cleared",
       [](forms::ComboBox& b) {
         for (const char16_t* t : {u"x", u"y", u"z"}) b.AddItem(t);
         b.SetListIndex(1);
         b.Clear();
       }},
      {"filled after the clear", [](forms::ComboBox& b) { b.AddItem(u"new"); }},
  };
  for (forms::ComboBox* box : {&dialog.cmbOpenFile, &dialog.cmbWindouSize}) {
    auto* combo = Widget<QComboBox>(*box);
    for (const Step& step : steps) {
      SCOPED_TRACE(Utf8(box->Name()) + ": " + step.name);
      if (!box->Editable() && std::string(step.name).find("typed") != std::string::npos) continue;
      step.change(*box);
      // Both lists are read afresh after each step and compared whole, so a wrong place or a
      // doubled entry shows at the step that caused it.
      QStringList shown, wanted;
      for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      for (int16_t i = 0; i < box->ListCount(); ++i) wanted << ToQString(box->List(i));
      EXPECT_EQ(shown, wanted);
      // The widget's selection has to follow the model's when rows before it come or go, and must
      // be -1 when the picked row is removed.
      EXPECT_EQ(combo->currentIndex(), box->ListIndex());
      // A pick-only list shows its selected entry, or nothing.
      const std::u16string shownText = box->Editable()         ? box->Text()
                                       : box->ListIndex() >= 0 ? box->List(box->ListIndex())
                                                               : u"";
      EXPECT_EQ(combo->currentText(), ToQString(shownText));
    }
  }
  // The entry added after the clear puts nothing in the text, so the empty text is still the last
  // change recorded.
  EXPECT_EQ(dialog.fileChanges.back(), u"") << "the clear emptied the text";
}

TEST_F(FormViewTest, AChangeHandlerThatRewritesItsOwnBoxWins) {
  // The handler writes the box again from inside its Change; the widget ends with the final
  // text and no further Change comes back from the widget.
  int changes = 0;
  // This replaces the handler that TestDialog set, so the test counts the changes itself.
  dialog.cmbProgram.Change = [&] {
    ++changes;
    // Setting "AB" runs this handler again from inside itself. The second run finds "AB" and not
    // "ab", so it writes nothing and the nesting ends there.
    if (dialog.cmbProgram.Text() == u"ab") dialog.cmbProgram.SetText(u"AB");
  };
  QLineEdit* edit = EditOf(dialog.cmbProgram);
  QTest::keyClicks(edit, QStringLiteral("ab"));
  EXPECT_EQ(dialog.cmbProgram.Text(), u"AB");
  EXPECT_EQ(edit->text(), QStringLiteral("AB"));
  EXPECT_EQ(changes, 3);  // "a", "ab", and "AB" from the handler
}

TEST_F(FormViewTest, CheckBoxesShowTheModelAndSendClicksToIt) {
  auto* useCommand = Widget<QCheckBox>(dialog.chkUseCommand);
  auto* autoClose = Widget<QCheckBox>(dialog.chkAutoClose);
  // The box starts disabled because it depends on chkUseCommand, which is unchecked at first.
  EXPECT_FALSE(autoClose->isEnabled());

  struct Case {
    int16_t value;
    Qt::CheckState shown;
    bool autoCloseEnabled;
  };
  // A grayed value shows as partly checked and still enables the dependent box; only the unchecked
  // value disables it.
  const Case cases[] = {{forms::CheckBox::vbChecked, Qt::Checked, true},
                        {forms::CheckBox::vbGrayed, Qt::PartiallyChecked, true},
                        {forms::CheckBox::vbUnchecked, Qt::Unchecked, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    dialog.chkUseCommand.SetValue(c.value);
    EXPECT_EQ(useCommand->checkState(), c.shown);
    EXPECT_EQ(autoClose->isEnabled(), c.autoCloseEnabled);
  }

  // A user's click goes through the model: unchecked -> checked, grayed -> unchecked.
  ShowActive();
  // Setting the value from code counts as a click too, so the clicks from the loop above are
  // dropped before the count starts.
  dialog.useCommandClicks = 0;
  QTest::mouseClick(useCommand, Qt::LeftButton);
  EXPECT_EQ(dialog.chkUseCommand.Value(), forms::CheckBox::vbChecked);
  EXPECT_EQ(useCommand->checkState(), Qt::Checked);
  EXPECT_TRUE(autoClose->isEnabled());
  dialog.chkUseCommand.SetValue(forms::CheckBox::vbGrayed);
  // Qt's own cycle for a box with three states goes from partly checked to checked. The model goes
  // to unchecked instead, and the widget has to show the model's answer.
  QTest::keyClick(useCommand, Qt::Key_Space);
  EXPECT_EQ(dialog.chkUseCommand.Value(), forms::CheckBox::vbUnchecked);
  EXPECT_EQ(useCommand->checkState(), Qt::Unchecked);
  EXPECT_FALSE(autoClose->isEnabled());
  // The three are the mouse click, the grayed value set from code and the space key.
  EXPECT_EQ(dialog.useCommandClicks, 3);

  // The access key clicks it too.
  QTest::keyClick(view.window(), Qt::Key_O, Qt::AltModifier);
  // Qt answers a button's access key with a press whose release comes a little later from a timer,
  // so the value is polled and not read at once.
  QTRY_COMPARE(dialog.chkUseCommand.Value(), forms::CheckBox::vbChecked);

  // A disabled box takes no click.
  QTest::mouseClick(autoClose, Qt::LeftButton);
  // The click just above came while the box was enabled and checked it. Unchecking chkUseCommand
  // disables it, so the next click must leave it checked.
  dialog.chkUseCommand.SetValue(forms::CheckBox::vbUnchecked);
  QTest::mouseClick(autoClose, Qt::LeftButton);
  EXPECT_EQ(dialog.chkAutoClose.Value(), forms::CheckBox::vbChecked);
}

// Drops are sent to the widget that Qt would pick: the box, since its edit part takes none.
class DropTest : public FormViewTest {
 protected:
  // Returns whether the box accepted the drag before the drop.
  static bool Drop(QWidget* target, QMimeData* data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    // Qt delivers no drop to a widget that refused the drag, so the helper stops here as well.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    // The source offers copying and moving. The box must choose copying, since a source told that
    // its files were moved may remove them.
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    return drop.isAccepted();
  }
};

TEST_F(DropTest, DroppingLocalFilesGivesTheFirstPath) {
  struct Case {
    forms::ComboBox* box;
    std::vector<std::u16string>* drops;
  };
  for (const Case& c : {Case{&dialog.cmbProgram, &dialog.programDrops},
                        Case{&dialog.cmbOpenFile, &dialog.fileDrops}}) {
    SCOPED_TRACE(Utf8(c.box->Name()));
    auto* combo = Widget<QComboBox>(*c.box);
    EXPECT_FALSE(combo->lineEdit()->acceptDrops());
    QMimeData data;
    // Two files are dropped and only the first counts. Its name has a blank, which must arrive as
    // a blank and not as a percent escape.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/first file.txt")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/二番目.txt"))});
    EXPECT_TRUE(Drop(combo, &data));
    ASSERT_EQ(c.drops->size(), 1u);
    EXPECT_EQ(c.drops->front(), u"/tmp/first file.txt");
    EXPECT_EQ(combo->lineEdit()->text(), QStringLiteral("/tmp/first file.txt"));
    // The path goes into the text only; the drop adds no entry to the list.
    EXPECT_EQ(combo->count(), 0);
  }
  // A drop is one change with the whole path, unlike an input method's commit, which raises one
  // for each character.
  EXPECT_EQ(dialog.programChanges, std::vector<std::u16string>{u"/tmp/first file.txt"});
}

// A dropped file's URL spells its name's bytes in percent escapes: a name that is not UTF-8
// arrives as those bytes (the converter's escapes), never as another name with U+FFFD.
TEST_F(DropTest, ADroppedNameArrivesAsItsBytes) {
  struct Case {
    const char* name;
    QByteArray list;
    std::u16string path;
  };
  // A byte that is not part of valid UTF-8 becomes a lone surrogate, U+DC00 plus the byte: FF
  // gives U+DCFF. In 93 FA 96 7B the last byte is plain ASCII and stays "{". Escapes are undone
  // once only, so "a%25b" is the name "a%b".
  const Case cases[] = {
      {"the byte FF", "file:///d/%FF.txt\r\n", u"/d/\xDCFF.txt"},
      {"U+FFFD itself", "file:///d/%EF%BF%BD.txt\r\n", u"/d/\uFFFD.txt"},
      {"Shift-JIS bytes", "file:///d/%93%FA%96%7B.txt\r\n", u"/d/\xDC93\xDCFA\xDC96{.txt"},
      {"UTF-8 and a blank", "file:///tmp/%E4%BA%8C%20b.txt\r\n", u"/tmp/二 b.txt"},
      {"localhost, after a comment", "# from a file manager\r\nfile://localhost/a%25b\r\n",
       u"/a%b"},
  };
  auto* combo = Widget<QComboBox>(dialog.cmbOpenFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.fileDrops.clear();
    QMimeData data;
    // The raw list is set and not QUrl objects, so that the escapes reach the box exactly as a
    // file manager would write them.
    data.setData(QStringLiteral("text/uri-list"), c.list);
    EXPECT_TRUE(Drop(combo, &data));
    ASSERT_EQ(dialog.fileDrops.size(), 1u);
    EXPECT_EQ(dialog.fileDrops.front(), c.path);
  }
  // A name no file can have, or another host's file, is no local file.
  for (const QByteArray& list : {QByteArray("file:///a%00b\r\n"), QByteArray("file://far/a\r\n")}) {
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), list);
    EXPECT_FALSE(Drop(combo, &data)) << list.constData();
  }
}

TEST_F(DropTest, OtherDataAndBoxesWithoutDropsAreIgnored) {
  struct Case {
    const char* name;
    QList<QUrl> urls;
    QString text;
  };
  // A path given as plain text is not a dropped file, even though it looks like one.
  const Case cases[] = {
      {"plain text", {}, QStringLiteral("/tmp/a.txt")},
      {"a remote address", {QUrl(QStringLiteral("https://example.org/a.txt"))}, {}},
  };
  auto* combo = Widget<QComboBox>(dialog.cmbOpenFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    // Only the format under test is set, so that an empty list or an empty text does not add a
    // second format to the data.
    if (!c.urls.isEmpty()) data.setUrls(c.urls);
    if (!c.text.isEmpty()) data.setText(c.text);
    EXPECT_FALSE(Drop(combo, &data));
  }
  dialog.cmbOpenFile.SetOLEDropAllowed(false);
  dialog.cmbOpenFile.SetText(u"");  // any model change brings the setting to the widget
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
  // The same kind of data was accepted in the tests above, so the refusal comes from the setting
  // alone.
  EXPECT_FALSE(Drop(combo, &files));
  EXPECT_TRUE(dialog.fileDrops.empty());
  // The box was empty already, so setting an empty text to carry the setting over raises no
  // change.
  EXPECT_TRUE(dialog.fileChanges.empty());
}

}  // namespace
}  // namespace velmora::platform::qt
