// Which chooser each platform theme's dialog leads to: the choice for each native dialog, the
// dialog found under the theme the process runs with, and under the portal's theme the whole
// road from the structure to the portal and back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "FakePortal.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/qt/QtDesktopChooser.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtPortalChooser.h"
#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {
namespace {

using namespace std::string_literals;
using namespace test_portal;

// Which chooser a request leads to, for each native dialog a platform theme can give.
TEST(DesktopChooserTest, TheProgramsFilterNeverReachesADialogOfNamePatterns) {
  FileDialogRequest programs;
  programs.programsFilter = 0;
  FileDialogRequest files;
  FileDialogRequest save;
  save.mode = FileDialogRequest::Mode::Save;
  FileDialogRequest ownAsked = programs;
  ownAsked.options |= QFileDialog::DontUseNativeDialog;
  const QString gtk = QStringLiteral("QGtk3FileDialogHelper");
  const QString portal = QLatin1String(kPortalKind);
  struct Case {
    const char* name;
    const FileDialogRequest& request;
    QString kind;
    Chooser chooser;
  };
  const Case cases[] = {
      {"no native dialog, programs", programs, QString(), Chooser::kOwn},
      {"no native dialog, files", files, QString(), Chooser::kOwn},
      {"GTK's, programs", programs, gtk, Chooser::kOwn},
      {"GTK's, files", files, gtk, Chooser::kNative},
      {"GTK's, save", save, gtk, Chooser::kNative},
      {"another theme's, programs", programs, QStringLiteral("QKdePlatformFileDialogHelper"),
       Chooser::kOwn},
      {"the portal's, programs", programs, portal, Chooser::kPortal},
      {"the portal's, files", files, portal, Chooser::kPortal},
      {"the portal's, save: Qt's own call to it", save, portal, Chooser::kNative},
      {"the portal's, Qt's own dialog asked for", ownAsked, portal, Chooser::kOwn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooserFor(c.request, c.kind), c.chooser) << c.name;
  }
}

// The native dialog of the platform theme this process runs with (QT_QPA_PLATFORMTHEME, as
// ctest sets it for this test), found as RunDesktopChooser finds it.
TEST(DesktopChooserTest, TheThemesOwnDialogIsFound) {
  const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME");
  struct Known {
    const char* theme;
    const char* plugin;
    const char* kind;
  };
  const Known known[] = {{"xdgdesktopportal", "libqxdgdesktopportal.so", kPortalKind},
                         {"gtk3", "libqgtk3.so", "QGtk3FileDialogHelper"}};
  for (const Known& k : known) {
    if (theme != k.theme) continue;
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platformthemes/") + QLatin1String(k.plugin);
    if (!QFile::exists(plugin)) GTEST_SKIP() << "theme left out: " << k.plugin << " is missing";
    // The portal's theme gives its dialog once the portal has told it its version.
    [[maybe_unused]] const bool found =
        QTest::qWaitFor([&k] { return NativeFileDialogKind() == QLatin1String(k.kind); }, 5000);
    EXPECT_EQ(NativeFileDialogKind().toStdString(), k.kind);
    return;
  }
  EXPECT_EQ(NativeFileDialogKind().toStdString(), "") << "no theme: Qt's own dialog";
}

// Under the portal's platform theme, with the fake portal as the session's (portal_theme_test.sh
// starts both and names the portal's record and control files): the structure's request for a
// program reaches the portal through Velmora's own call, and the chosen file comes back.
TEST(PortalThemeTest, TheProgramBrowseCallsThePortalWithTheProgramTypes) {
  const QString record = qEnvironmentVariable("VELMORA_TEST_PORTAL_RECORD");
  const QString controlPath = qEnvironmentVariable("VELMORA_TEST_PORTAL_CONTROL");
  ASSERT_FALSE(record.isEmpty() || controlPath.isEmpty()) << "run by portal_theme_test.sh";
  ASSERT_TRUE(
      QTest::qWaitFor([] { return NativeFileDialogKind() == QLatin1String(kPortalKind); }, 5000));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray f = QFile::encodeName(QDir(folder.path()).canonicalPath());
  WriteFile(f + "/tool", 0700);
  QFile control(controlPath);
  ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
  control.write(
      QJsonDocument(
          QJsonObject{{"code", 0}, {"uris", QJsonArray{FileUri(f + "/tool")}}, {"filter", 1}})
          .toJson());
  control.close();

  // The dialog's window, which the chooser is to stay over (by its X11 id under X11), and which
  // takes no input while the chooser is open.
  QWidget owner;
  auto* box = new QLineEdit(&owner);
  auto* button = new QPushButton(QStringLiteral("参照"), &owner);
  button->move(0, 40);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  owner.show();
  box->setFocus();
  QTimer::singleShot(100, &owner, [box, button] {
    QTest::keyClicks(box, QStringLiteral("typed"));
    QTest::mouseClick(button, Qt::LeftButton);
  });
  posix::IconvCodePage utf8{65001};
  QtFileDialogs dialogs{utf8};
  const std::string filter = "EXE Files(*.exe)\0*.exe\0AllFiles(*.*)\0*.*\0\0"s;
  const std::string initialDir = f.toStdString();
  std::vector<char> file(260, '\0');
  OpenFileNameA ofn;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrInitialDir = initialDir.c_str();
  ofn.lpstrTitle = "起動するプログラム";
  ofn.hwndOwner = HandleOfWidget(&owner);
  ASSERT_EQ(dialogs.GetOpenFileNameA(&ofn), 1);
  EXPECT_EQ(std::string(file.data()), initialDir + "/tool");
  EXPECT_EQ(ofn.nFilterIndex, 2u) << "the filter the chooser ended with";
  EXPECT_EQ(box->text(), QString()) << "no typing while the chooser was open";
  EXPECT_EQ(clicks, 0) << "no click while the chooser was open";
  QTest::keyClicks(box, QStringLiteral("typed"));
  EXPECT_EQ(box->text(), QStringLiteral("typed")) << "typing again once it has answered";

  QFile calls(record);
  ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = calls.readAll().trimmed().split('\n');
  const QJsonObject call = QJsonDocument::fromJson(lines.back()).object();
  const QJsonObject options = call[QStringLiteral("options")].toObject();
  EXPECT_EQ(call[QStringLiteral("title")].toString(), QStringLiteral("起動するプログラム"));
  const QString parent =
      QGuiApplication::platformName() == QLatin1String("xcb")
          ? QStringLiteral("x11:") + QString::number(static_cast<qulonglong>(owner.winId()), 16)
          : QString();
  EXPECT_EQ(call[QStringLiteral("parent")].toString().toStdString(), parent.toStdString());
  EXPECT_EQ(RecordedFilters(options[QStringLiteral("filters")]),
            QStringList({ProgramsLine(), QStringLiteral("すべてのファイル (*): 0:*")}));
  EXPECT_EQ(RecordedBytes(options[QStringLiteral("current_folder")]), f + '\0');
}

}  // namespace
}  // namespace velmora::platform::qt
