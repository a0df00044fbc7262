// QtShell: message boxes from style bits, system colours from the palette, twips from the
// screen, services passed through to another shell, and the end of the application.
#include "platform/qt/QtShell.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLibraryInfo>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "fakes/FakeShell.h"
#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {
namespace {

// Runs each style through MsgBox with a runner that looks at the finished box and presses a given
// button. The style is a sum of parts: 0x03 | 0x20 | 0x100 asks for Yes, No and Cancel, the
// question icon and the second button as default, so No is preselected and pressing it answers 7.
TEST(QtShellTest, MessageBoxFollowsTheStyleBitsAndAnswersWithTheSystemsCodes) {
  struct Case {
    const char* name;
    int32_t style;
    // Without a title the box must carry the program's name.
    std::optional<std::u16string_view> title;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton pressed;
    // The number the caller gets: 2 for Cancel, 4 for Retry, 5 for Ignore, 6 for Yes and 7 for No.
    // These are the system's codes and not Qt's button values.
    int32_t answer;
  };
  const Case cases[] = {
      {"warning with OK",
       kMbIconWarning,
       std::nullopt,
       QMessageBox::Warning,
       {QMessageBox::Ok},
       QMessageBox::Ok,
       QMessageBox::Ok,
       kIdOk},
      {"plain OK with a title",
       kMbOk,
       u"題名",
       QMessageBox::NoIcon,
       {QMessageBox::Ok},
       QMessageBox::Ok,
       QMessageBox::Ok,
       kIdOk},
      {"OK and Cancel, cancelled",
       0x01 | 0x40,
       std::nullopt,
       QMessageBox::Information,
       {QMessageBox::Ok, QMessageBox::Cancel},
       QMessageBox::Ok,
       QMessageBox::Cancel,
       2},
      {"Yes, No, Cancel; second default",
       0x03 | 0x20 | 0x100,
       std::nullopt,
       QMessageBox::Question,
       {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
       QMessageBox::No,
       QMessageBox::No,
       7},
      {"Abort, Retry, Ignore",
       0x02 | 0x10,
       std::nullopt,
       QMessageBox::Critical,
       {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
       QMessageBox::Abort,
       QMessageBox::Ignore,
       5},
      {"Yes and No",
       0x04,
       std::nullopt,
       QMessageBox::NoIcon,
       {QMessageBox::Yes, QMessageBox::No},
       QMessageBox::Yes,
       QMessageBox::Yes,
       6},
      {"Retry and Cancel",
       0x05,
       std::nullopt,
       QMessageBox::NoIcon,
       {QMessageBox::Retry, QMessageBox::Cancel},
       QMessageBox::Retry,
       QMessageBox::Retry,
       4},
  };
  QtShell shell(u"/opt/velmora", u"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Takes the place of showing the box. The box belongs to MsgBox, so its properties are copied
    // here for the checks after the call. The lambda refers to this round's locals and is replaced
    // in the next round before it could run again.
    shell.SetMessageBoxRunner([&](QMessageBox& box) {
      title = box.windowTitle();
      text = box.text();
      icon = box.icon();
      for (QAbstractButton* button : box.buttons()) buttons << box.standardButton(button);
      defaultButton = box.standardButton(box.defaultButton());
      return c.pressed;
    });
    EXPECT_EQ(shell.MsgBox(u"起動するプログラムが指定されていません。", c.style, c.title),
              c.answer);
    EXPECT_EQ(title, c.title ? ToQString(*c.title) : QStringLiteral("Velmora"));
    EXPECT_EQ(text, QStringLiteral("起動するプログラムが指定されていません。"));
    EXPECT_EQ(icon, c.icon);
    // The order of box.buttons() is not part of what is tested, so both lists are sorted and
    // compared as sets. The wanted one is copied first because the case is const.
    std::sort(buttons.begin(), buttons.end());
    QList<QMessageBox::StandardButton> wanted = c.buttons;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(buttons, wanted);
    EXPECT_EQ(defaultButton, c.defaultButton);
  }
}

TEST(QtShellTest, AScreenReaderHearsAModalAlertAndTheSeverityOfItsIcon) {
  struct Case {
    const char* name;
    int32_t style;
    QString iconName;  // empty: the box shows no icon
  };
  const Case cases[] = {
      {"warning", kMbIconWarning, QStringLiteral("警告")},
      {"information", 0x40, QStringLiteral("情報")},
      {"error", 0x10, QStringLiteral("エラー")},
      {"question", 0x20 | 0x04, QStringLiteral("問い合わせ")},
      {"no icon", kMbOk, QString()},
  };
  QtShell shell(u"", u"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessible::Role role = QAccessible::NoRole;
    bool modal = false;
    QString name, value;
    QStringList graphics;  // the names of the box's pictures, as a screen reader finds them
    shell.SetMessageBoxRunner([&](QMessageBox& box) {
      // Qt owns the interface and keeps it with the box, so it is neither deleted nor kept beyond
      // the runner.
      QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&box);
      role = alert->role();
      modal = alert->state().modal;
      name = alert->text(QAccessible::Name);
      value = alert->text(QAccessible::Value);
      // Looks for labels that hold a picture. The cast gives null for the buttons, and the text
      // label has a null pixmap, so only the icon is left.
      for (int i = 0; i < alert->childCount(); ++i) {
        QAccessibleInterface* child = alert->child(i);
        auto* label = qobject_cast<QLabel*>(child->object());
        if (label && !label->pixmap().isNull()) graphics << child->text(QAccessible::Name);
      }
      // Any button would do, even for the question box, which has no OK: the answer is not
      // checked.
      return QMessageBox::Ok;
    });
    shell.MsgBox(u"起動するプログラムが指定されていません。", c.style, std::nullopt);
    EXPECT_EQ(role, QAccessible::AlertMessage);
    EXPECT_TRUE(modal);
    EXPECT_EQ(name, QStringLiteral("Velmora"));
    EXPECT_EQ(value, QStringLiteral("起動するプログラムが指定されていません。"));
    // Without an icon the list must be empty, so a picture without a name would fail here too.
    EXPECT_EQ(graphics, c.iconName.isEmpty() ? QStringList() : QStringList{c.iconName});
  }
}

TEST(QtSupportTest, TakingUpTheAccessibilityBusKeepsTheSwitchForTheLaunchersLife) {
  // Qt's bridge reads the switch when the bus appears, which may be long after start-up: it
  // stays set, and the caller is told it is ours (the starter then leaves it out). A value of
  // the user's stays as it is, and is the user's to pass on.
  static constexpr char kAlwaysOn[] = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";
  // The name is spelled out once more so that a change to the constant shows up here.
  EXPECT_STREQ(kAccessibilitySwitch, kAlwaysOn);
  // The variable belongs to the whole test process. The checks below are all EXPECT, which do not
  // leave the function, so the old state is put back even after a failure.
  const QByteArray saved = qgetenv(kAlwaysOn);
  const bool wasSet = qEnvironmentVariableIsSet(kAlwaysOn);
  qunsetenv(kAlwaysOn);
  EXPECT_TRUE(TakeUpAccessibilityBus());
  EXPECT_EQ(qgetenv(kAlwaysOn), QByteArray("1"));
  // Even "0" counts as the user's own value: it is neither replaced by "1" nor claimed as ours.
  qputenv(kAlwaysOn, "0");
  EXPECT_FALSE(TakeUpAccessibilityBus());
  EXPECT_EQ(qgetenv(kAlwaysOn), QByteArray("0"));
  // An unset variable is removed again and not set to an empty value, since the two are different
  // to a reader.
  if (wasSet) {
    qputenv(kAlwaysOn, saved);
  } else {
    qunsetenv(kAlwaysOn);
  }
}

TEST(QtShellTest, MessageBoxButtonsSpeakJapanese) {
  // The test program loads Qt's Japanese texts as the program does, when they are installed.
  QTranslator probe;
  // Only asks whether the texts are installed; this translator is never installed itself and does
  // not change the buttons.
  if (!probe.load(QStringLiteral("qtbase_ja"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    GTEST_SKIP() << "qtbase_ja is not installed (qt6-translations-l10n)";
  }
  QtShell shell(u"", u"");
  QStringList texts;
  shell.SetMessageBoxRunner([&](QMessageBox& box) {
    for (QAbstractButton* button : box.buttons()) texts << button->text();
    return QMessageBox::Cancel;
  });
  // Style 0x01 brings OK and Cancel; it is Cancel whose text is looked for.
  shell.MsgBox(u"?", 0x01, std::nullopt);
  EXPECT_TRUE(texts.contains(QStringLiteral("キャンセル"))) << texts.join(u',').toStdString();
}

TEST(QtShellTest, SystemColoursComeFromThePalette) {
  // The palette is shared by the whole application, so it is saved here and set back at the end
  // for the tests that follow.
  const QPalette saved = QApplication::palette();
  QPalette palette = saved;
  palette.setColor(QPalette::Dark, QColor(0x11, 0x22, 0x33));
  palette.setColor(QPalette::Light, QColor(0xA1, 0xB2, 0xC3));
  palette.setColor(QPalette::Button, QColor(0x01, 0x02, 0x03));
  QApplication::setPalette(palette);
  QtShell shell(u"", u"");
  struct Case {
    uint32_t index;
    uint32_t wanted;
  };
  // The result has red in the lowest byte: the colour 11 22 33 becomes 0x332211. The three palette
  // entries have different bytes throughout, so swapped channels or a wrong entry would be
  // noticed.
  for (const Case& c :
       {Case{kColorBtnShadow, 0x332211}, Case{kColor3dHilight, 0xC3B2A1}, Case{15, 0x030201}}) {
    EXPECT_EQ(shell.GetSysColor(c.index), c.wanted) << "index " << c.index;
  }
  // A system colour reference resolves to the same colour for drawing.
  EXPECT_EQ(ResolveColor(SystemColorReference(kColorBtnShadow)), QColor(0x11, 0x22, 0x33));
  // A plain value without the system colour mark is split directly: 99 is red, 66 green and 33
  // blue.
  EXPECT_EQ(ResolveColor(0x00336699), QColor(0x99, 0x66, 0x33));
  QApplication::setPalette(saved);
}

TEST(QtShellTest, TwipsPerPixelFollowTheScreensDpi) {
  QtShell shell(u"", u"");
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
  // An inch has 1440 twips, so 96 dpi gives 15 per pixel. The wanted value is worked out from the
  // actual screen and holds for other resolutions too.
  EXPECT_FLOAT_EQ(shell.TwipsPerPixelX(), static_cast<float>(1440.0 / dpi));
  struct Case {
    double twips, tpp;
    int pixels;
  };
  // The last two cases lie on either side of a half: 5647 / 15 is 376.47 and gives 376, 5648 / 15
  // is 376.53 and gives 377. Cutting off the fraction would get the second one wrong.
  for (const Case& c : {Case{5640, 15, 376}, Case{5655, 15, 377}, Case{7350, 15, 490},
                        Case{7350, 10, 735}, Case{5647, 15, 376}, Case{5648, 15, 377}}) {
    EXPECT_EQ(TwipsToPixels(c.twips, c.tpp), c.pixels) << c.twips << " at " << c.tpp;
  }
}

TEST(QtShellTest, FoldersAndCommandLineComeFromTheBaseOrTheValuesGiven) {
  fakes::FakeShell base;
  base.appPath = u"/opt/velmora/";
  base.commandLine = u"\"/usr/bin/editor\" %1";
  base.currentDirectory = u"/home/u";
  // Built over another shell, it passes that shell's values on unchanged, trailing slash included.
  // Built from two strings it returns those, and takes the current directory from the process.
  QtShell wrapped(base);
  EXPECT_EQ(wrapped.AppPath(), u"/opt/velmora/");
  EXPECT_EQ(wrapped.CommandLine(), u"\"/usr/bin/editor\" %1");
  EXPECT_EQ(wrapped.CurrentDirectory(), u"/home/u");

  QtShell given(u"/srv/app", u"vi %1");
  EXPECT_EQ(given.AppPath(), u"/srv/app");
  EXPECT_EQ(given.CommandLine(), u"vi %1");
  EXPECT_EQ(given.CurrentDirectory(), ToU16(QDir::currentPath()));
}

TEST(QtShellTest, EndLeavesTheEventLoopAndDropsTheInputStillQueued) {
  QWidget window;
  auto* button = new QPushButton(QStringLiteral("OK"), &window);
  int clicks = 0;
  // Connected before the slot that ends the application; slots run in the order of connection, so
  // the first click is counted before End is called.
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  {
    QtShell shell(u"", u"");
    // The first click ends; a second click already queued behind it must not arrive.
    const QMetaObject::Connection ending = QObject::connect(button, &QPushButton::clicked, [&] {
      if (!shell.Ended()) shell.End();
    });
    // Both clicks come from one callback, so the second is made before the event loop has had a
    // chance to leave.
    QTimer::singleShot(0, [&] {
      QTest::mouseClick(button, Qt::LeftButton);
      QTest::mouseClick(button, Qt::LeftButton);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If End does not leave the loop, this does after five seconds with code 99, so the check for
    // 0 fails instead of the test hanging.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(shell.Ended());
    EXPECT_EQ(clicks, 1);
    // Ending also takes the windows off the screen, which is why the window is shown again below.
    EXPECT_FALSE(window.isVisible());
    QObject::disconnect(ending);
  }
  // With the shell gone, input flows again.
  window.show();
  // Only the counting slot is still connected, so this click raises the count from 1 to 2 and
  // shows that the destroyed shell no longer holds input back.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace velmora::platform::qt
