// Long histories in the Qt view: a drop-down as wide as its entries with each entry's whole text
// as a tooltip, the entries that contain the typed text offered in a popup (a choice there is a
// pick, and nothing else), and Shift+Delete on a highlighted entry taking it out of the list.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <vector>

#include "platform/qt/QtFormView.h"
#include "platform/qt/QtMatches.h"
#include "platform/qt/QtSupport.h"
#include "qt/TestDialog.h"

namespace velmora::platform::qt {
namespace {

using test::TestDialog;
using List = std::vector<std::u16string>;

// Paths of the kind that differ only in the middle.
const List kHistory = {
    u"/home/user/ドキュメント/プロジェクト/2026年度/第一四半期/会議 議事録（確定版）.txt",
    u"/home/user/ドキュメント/プロジェクト/2025年度/第四四半期/会議 議事録（確定版）.txt",
    u"/home/user/notes.txt",
    u"/srv/share/GIJIROKU/議事録 旧.txt",
};

// Types text as key events with their text (QTest::keyClicks knows only ASCII keys).
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// A row of a list drawn by the list's own delegate (or another one), unselected and without
// the focus frame, on white.
QImage DrawRow(QAbstractItemView* list, const QModelIndex& row, QAbstractItemDelegate* other) {
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.rect = QRect(QPoint(0, 0), list->visualRect(row).size());
  option.widget = list;
  option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  QImage image(option.rect.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  (other ? other : list->itemDelegate())->paint(&painter, option, row);
  return image;
}

// A text drawn as a plain entry of the list, in a row of the list's first row's size.
QImage DrawText(QAbstractItemView* list, const QString& text) {
  static QStandardItemModel model;
  model.clear();
  model.appendRow(new QStandardItem(text));
  QStyledItemDelegate plain;
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.rect = QRect(QPoint(0, 0), list->visualRect(list->model()->index(0, 0)).size());
  option.widget = list;
  option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  QImage image(option.rect.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  plain.paint(&painter, option, model.index(0, 0));
  return image;
}

class LongHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::u16string& entry : kHistory) dialog.cmbOpenFile.AddItem(entry);
    view.Show();
    QApplication::setActiveWindow(view.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
  }

  QComboBox* Combo() { return qobject_cast<QComboBox*>(view.WidgetOf(dialog.cmbOpenFile)); }
  QLineEdit* Edit() { return Combo()->lineEdit(); }
  QAbstractItemView* MatchesPopup() {
    QCompleter* matches = Combo()->findChild<QCompleter*>();
    return matches ? matches->popup() : nullptr;
  }
  int MatchCount() { return Combo()->findChild<QCompleter*>()->completionCount(); }
  std::vector<QString> MatchTexts() {
    std::vector<QString> texts;
    QCompleter* matches = Combo()->findChild<QCompleter*>();
    for (int row = 0; matches->setCurrentRow(row); ++row)
      texts.push_back(matches->currentCompletion());
    return texts;
  }

  TestDialog dialog;
  FormView view{dialog.form};
};

TEST_F(LongHistoryTest, DropDownIsAsWideAsItsLongestEntryAndShowsItWhole) {
  QComboBox* combo = Combo();
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  const int longest = list->fontMetrics().horizontalAdvance(ToQString(kHistory[0]));
  const int screenWidth = combo->screen()->availableGeometry().width();
  EXPECT_GE(list->width(), std::min(longest, screenWidth)) << "longest entry " << longest;
  EXPECT_LE(list->window()->width(), screenWidth);
  EXPECT_GT(list->width(), combo->width()) << "wider than the box";
  for (int row = 0; row < combo->count(); ++row) {
    EXPECT_EQ(combo->model()->index(row, 0).data(Qt::ToolTipRole).toString(),
              ToQString(kHistory[static_cast<size_t>(row)]));
  }
  combo->hidePopup();
}

TEST_F(LongHistoryTest, TypingOffersTheEntriesThatContainItAndAChoiceIsAPick) {
  Edit()->setFocus();
  TypeText(Edit(), QStringLiteral("議事"));
  QAbstractItemView* popup = MatchesPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
  // Contained anywhere, in the history's order.
  EXPECT_EQ(MatchTexts(), (std::vector<QString>{ToQString(kHistory[0]), ToQString(kHistory[1]),
                                                ToQString(kHistory[3])}));
  // As wide as its widest match, as the drop-down is.
  const int longest = popup->fontMetrics().horizontalAdvance(ToQString(kHistory[0]));
  EXPECT_GE(popup->width(), std::min(longest, Combo()->screen()->availableGeometry().width()));
  const size_t typed = dialog.fileChanges.size();
  EXPECT_EQ(typed, 2u) << "one Change per character typed";

  // The second match, by the arrow keys and Enter: a pick of that entry, nothing more.
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(dialog.fileClicks, 1);
  EXPECT_EQ(dialog.fileChanges.size(), typed) << "no Change beyond the typing";
  EXPECT_EQ(dialog.cmbOpenFile.Text(), kHistory[1]);
  EXPECT_EQ(dialog.cmbOpenFile.ListIndex(), 1);
  EXPECT_EQ(Edit()->text(), ToQString(kHistory[1]));
  EXPECT_EQ(dialog.okClicks, 0) << "the Enter that chose went no further";
}

TEST_F(LongHistoryTest, MatchingIgnoresLetterCase) {
  Edit()->setFocus();
  QTest::keyClicks(Edit(), QStringLiteral("gijiroku"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return MatchesPopup()->isVisible(); }));
  EXPECT_EQ(MatchTexts(), std::vector<QString>{ToQString(kHistory[3])});
  QTest::keyClicks(Edit(), QStringLiteral("xyz"));
  EXPECT_EQ(MatchCount(), 0);
  EXPECT_FALSE(MatchesPopup()->isVisible()) << "nothing to offer: no popup";
}

// What an input method commits (full-width digits and Latin, hiragana) finds the entries it
// means, and the popup shows the matched part of each in bold.
TEST_F(LongHistoryTest, MatchingFoldsWhatAnInputMethodTypes) {
  const List japanese = {u"/書類/第137回/議事録（確定版）.txt",
                         u"/書類/第300回/議事録（確定版）.txt", u"/書類/ｶﾞｲﾄﾞﾗｲﾝ.pdf",
                         u"/書類/ガイド改訂.pdf", u"/書類/Report.TXT"};
  for (const std::u16string& entry : japanese) dialog.cmbOpenFile.AddItem(entry);
  struct Case {
    QString committed;
    std::vector<QString> offered;
  };
  const Case cases[] = {
      {QStringLiteral("第１３７回"), {ToQString(japanese[0])}},
      {QStringLiteral("がいど"), {ToQString(japanese[2]), ToQString(japanese[3])}},
      {QStringLiteral("ＲＥＰＯＲＴ．ｔｘｔ"), {ToQString(japanese[4])}},
      {QStringLiteral("ｷﾞｼﾞ"), {}},  // no entry holds ギジ
  };
  Edit()->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.committed.toStdString());
    dialog.cmbOpenFile.SetText(u"");
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(c.committed);
    QApplication::sendEvent(Edit(), &commit);
    ASSERT_EQ(Edit()->text(), c.committed);
    if (c.offered.empty()) {
      EXPECT_EQ(MatchCount(), 0);
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return MatchesPopup()->isVisible(); }));
    EXPECT_EQ(MatchTexts(), c.offered);
  }

  // The first match as the popup draws it: the file's name first, then its folder with the
  // matched part in bold; against the plain drawing of that text, the same up to the match.
  dialog.cmbOpenFile.SetText(u"");
  QInputMethodEvent commit(QString(), {});
  commit.setCommitString(QStringLiteral("第１３７回"));
  QApplication::sendEvent(Edit(), &commit);
  QAbstractItemView* popup = MatchesPopup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
  const QString shown = QStringLiteral("議事録（確定版）.txt — /書類/");
  const QImage drawn = DrawRow(popup, popup->model()->index(0, 0), nullptr);
  const QImage plain = DrawText(popup, shown + QStringLiteral("第137回"));
  EXPECT_NE(drawn, plain) << "the matched part is not marked";
  const int before = popup->fontMetrics().horizontalAdvance(QStringLiteral("議事録（確定版）.txt"));
  EXPECT_EQ(drawn.copy(0, 0, before, drawn.height()), plain.copy(0, 0, before, plain.height()))
      << "the name first, drawn as it always is";
}

// The drop-down shows a file's name first, then its folder; the box keeps the whole path, and
// the tooltip too.
TEST_F(LongHistoryTest, TheDropDownShowsEachFileByItsNameFirst) {
  QComboBox* combo = Combo();
  dialog.cmbOpenFile.SetListIndex(0);
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const QString path = ToQString(kHistory[static_cast<size_t>(row)]);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const QImage drawn = DrawRow(list, list->model()->index(row, 0), nullptr);
    const int nameWidth = list->fontMetrics().horizontalAdvance(name);
    EXPECT_EQ(drawn.copy(0, 0, nameWidth, drawn.height()),
              DrawText(list, name).copy(0, 0, nameWidth, drawn.height()))
        << "the name comes first";
    EXPECT_NE(drawn, DrawText(list, path)) << "not the path as it stands";
    EXPECT_EQ(list->model()->index(row, 0).data(Qt::ToolTipRole).toString(), path);
  }
  combo->hidePopup();
  EXPECT_EQ(Edit()->text(), ToQString(kHistory[0])) << "the box keeps the whole path";

  struct Case {
    QString path, name, folder;
  };
  const QString home = QStringLiteral("/home/user");
  const Case cases[] = {
      {QStringLiteral("/home/user/書類/第137回/議事録.txt"), QStringLiteral("議事録.txt"),
       QStringLiteral("~/書類/第137回")},
      {QStringLiteral("/home/user/a.txt"), QStringLiteral("a.txt"), QStringLiteral("~")},
      {QStringLiteral("/home/username/a.txt"), QStringLiteral("a.txt"),
       QStringLiteral("/home/username")},
      {QStringLiteral("/a.txt"), QStringLiteral("a.txt"), QStringLiteral("/")},
      {QStringLiteral("notes.txt"), QStringLiteral("notes.txt"), QString()},
  };
  for (const Case& c : cases) {
    const FileEntryParts parts = SplitFileEntry(c.path, home);
    EXPECT_EQ(parts.name, c.name) << c.path.toStdString();
    EXPECT_EQ(parts.folder, c.folder) << c.path.toStdString();
  }
}

TEST_F(LongHistoryTest, ShiftDeleteTakesTheHighlightedEntryOut) {
  QComboBox* combo = Combo();
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  list->setCurrentIndex(list->model()->index(2, 0));
  QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(dialog.fileRemovals, List{kHistory[2]});
  ASSERT_EQ(dialog.cmbOpenFile.ListCount(), 3);
  EXPECT_EQ(dialog.cmbOpenFile.List(2), kHistory[3]);
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(dialog.fileClicks, 0);
  EXPECT_TRUE(dialog.fileChanges.empty());
  // Delete alone is no removal.
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(dialog.cmbOpenFile.ListCount(), 3);
  combo->hidePopup();

  // In the matches' popup too: the entry of the history that the match shows.
  Edit()->setFocus();
  TypeText(Edit(), QStringLiteral("確定版"));
  QAbstractItemView* popup = MatchesPopup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(dialog.fileRemovals, (List{kHistory[2], kHistory[1]}));
  EXPECT_EQ(dialog.cmbOpenFile.ListCount(), 2);
  EXPECT_EQ(MatchTexts(), std::vector<QString>{ToQString(kHistory[0])});
}

}  // namespace
}  // namespace velmora::platform::qt
