// The desktop portal's chooser as Velmora calls it: a portal of the test's own records each
// OpenFile call and answers it, so the MIME filters, the start folder, the captions and the
// chosen file are checked as they cross the bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FakePortal.h"
#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "platform/qt/QtDesktopChooser.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtPortalChooser.h"
#include "platform/qt/QtSupport.h"
#include "support/TempDir.h"

namespace velmora::platform::qt {
namespace {

using namespace test_portal;

// What came up over the dialog while the call runs (and is then closed): Qt's own file dialog,
// or another modal window (a message).
struct ModalWatch {
  bool ownDialog = false;
  bool other = false;
  QObject context;  // the looks end with the watch
  void Arm(int tries = 0) {
    QTimer::singleShot(20, &context, [this, tries] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        (qobject_cast<QFileDialog*>(dialog) ? ownDialog : other) = true;
        dialog->reject();
      }
      if (tries < 500) Arm(tries + 1);
    });
  }
};

// The launcher's two browse buttons through the portal: what the portal is asked, and what
// comes back into the box; a cancel, a chooser that fails, a portal that leaves the bus, a
// portal that answers on an older request path.
TEST(PortalChooserTest, TheLauncherBrowsesThroughThePortal) {
  FakePortal portal;
  if (const QString missing = portal.Start(); !missing.isEmpty()) {
    GTEST_SKIP() << "portal chooser left out: " << missing.toStdString() << " is missing";
  }
  test::TempDir root;  // removes a name that is not UTF-8 too, which QTemporaryDir cannot name
  const QByteArray r = QByteArray::fromStdString(std::filesystem::canonical(root.path()).string());
  ASSERT_TRUE(QDir(QFile::decodeName(r)).mkpath(QStringLiteral("bin")));
  ASSERT_TRUE(QDir(QFile::decodeName(r)).mkpath(QStringLiteral("資料 フォルダ")));
  WriteFile(r + "/bin/tool", 0700);
  WriteFile(r + "/bin/other tool", 0700);
  // Two names that the desktop's dialogs show alike: the portal names the one chosen exactly.
  const QByteArray notUtf8 = r + "/資料 フォルダ/\xff.txt";
  WriteFile(notUtf8, 0600);
  WriteFile(r + "/資料 フォルダ/\xef\xbf\xbd.txt", 0600);
  struct RestorePath {
    QByteArray old = qgetenv("PATH");
    ~RestorePath() { qputenv("PATH", old); }
  } restorePath;
  qputenv("PATH", r + "/bin");

  test::TempDir appFolder;
  fakes::FakePlatform fake;
  fake.shell.appPath = ToU16(QString::fromStdString(appFolder.path().string()));
  // The real conversion, which carries a byte that is not UTF-8 through as its escape.
  posix::IconvCodePage utf8{65001};
  fake.platform.codePage = &utf8;
  posix::PosixProfileStore store{utf8};
  fake.platform.profile = &store;
  QtFileDialogs dialogs{utf8, [&portal](const FileDialogRequest& request) {
                          return RunDesktopChooser(request, QLatin1String(kPortalKind),
                                                   portal.bus());
                        }};
  fake.platform.fileDialogs = &dialogs;

  const QString allFiles = QStringLiteral("すべてのファイル (*): 0:*");
  struct Case {
    const char* name;
    bool programBox;
    QByteArray boxText;
    QJsonObject control;
    QByteArray folder;  // the call's current_folder, NUL included
    QString title;
    QStringList filters;
    QByteArray result;  // the box's text after the call, as bytes
    bool ownDialog;     // Qt's own dialog came up instead
  };
  const auto uris = [](const QByteArray& chosen) { return QJsonArray{FileUri(chosen)}; };
  const Case cases[] = {
      {"a program on PATH, another one chosen",
       true,
       "tool -x %1",
       {{"code", 0}, {"uris", uris(r + "/bin/other tool")}, {"filter", 0}},
       r + "/bin" + '\0',
       QStringLiteral("起動するプログラム"),
       {ProgramsLine(), allFiles},
       '"' + r + "/bin/other tool\"",
       false},
      {"a file whose name is not UTF-8",
       false,
       r + "/資料 フォルダ/a.txt",
       {{"code", 0}, {"uris", uris(notUtf8)}, {"filter", 0}},
       r + "/資料 フォルダ" + '\0',
       QStringLiteral("開くファイル名"),
       {allFiles},
       notUtf8,
       false},
      {"the name with U+FFFD itself, beside one that is not UTF-8",
       false,
       r + "/資料 フォルダ/a.txt",
       {{"code", 0}, {"uris", uris(r + "/資料 フォルダ/\xef\xbf\xbd.txt")}, {"filter", 0}},
       r + "/資料 フォルダ" + '\0',
       QStringLiteral("開くファイル名"),
       {allFiles},
       r + "/資料 フォルダ/\xef\xbf\xbd.txt",
       false},
      {"an answer on an older portal's request path",
       true,
       "tool",
       {{"code", 0}, {"uris", uris(r + "/bin/tool")}, {"other_path", true}},
       r + "/bin" + '\0',
       QStringLiteral("起動するプログラム"),
       {ProgramsLine(), allFiles},
       r + "/bin/tool",
       false},
      {"cancelled",
       true,
       "tool -x %1",
       {{"code", 1}},
       r + "/bin" + '\0',
       QStringLiteral("起動するプログラム"),
       {ProgramsLine(), allFiles},
       "tool -x %1",
       false},
      {"a chooser that failed",
       true,
       "tool -x %1",
       {{"code", 2}},
       r + "/bin" + '\0',
       QStringLiteral("起動するプログラム"),
       {ProgramsLine(), allFiles},
       "tool -x %1",
       true},
      {"a portal that leaves the bus",
       false,
       r + "/bin/tool",
       {{"vanish", true}},
       r + "/bin" + '\0',
       QStringLiteral("開くファイル名"),
       {allFiles},
       r + "/bin/tool",
       true},
  };
  qsizetype seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    portal.SetControl(c.control);
    const std::u16string boxText = text::FromUtf8(c.boxText.toStdString());
    fake.shell.commandLine = c.programBox ? boxText : u"";
    frmMain frm(fake.platform);
    frm.Form_Load();
    if (!c.programBox) frm.cmbOpenFile.SetText(boxText);
    ModalWatch watch;
    watch.Arm();
    (c.programBox ? frm.cmdProgram : frm.cmdOpenFile).UserClick();
    const QList<QJsonObject> calls = portal.Calls();
    ASSERT_EQ(calls.size(), seen + 1) << "one OpenFile call";
    const QJsonObject call = calls.back();
    seen = calls.size();
    const QJsonObject options = call[QStringLiteral("options")].toObject();
    EXPECT_EQ(call[QStringLiteral("title")].toString(), c.title);
    EXPECT_EQ(call[QStringLiteral("parent")].toString(), QString()) << "no X11 window here";
    EXPECT_EQ(RecordedFilters(options[QStringLiteral("filters")]), c.filters);
    EXPECT_EQ(RecordedFilters(QJsonArray{options[QStringLiteral("current_filter")]}),
              QStringList{c.filters.front()});
    EXPECT_EQ(RecordedBytes(options[QStringLiteral("current_folder")]), c.folder);
    EXPECT_TRUE(options[QStringLiteral("modal")].toBool());
    EXPECT_FALSE(options[QStringLiteral("multiple")].toBool());
    EXPECT_TRUE(options[QStringLiteral("handle_token")].toString().startsWith(u"velmora"));
    const std::u16string shown = (c.programBox ? frm.cmbProgram : frm.cmbOpenFile).Text();
    EXPECT_EQ(text::ToUtf8(shown), c.result.toStdString());
    EXPECT_EQ(watch.ownDialog, c.ownDialog);
    EXPECT_FALSE(watch.other) << "no message";
    if (c.control.contains(QStringLiteral("vanish"))) break;  // the portal is gone
  }
}

// The MIME types that the programs filter asks for are the types this system's database gives
// programs and scripts (the portal's chooser matches a file's type or a type it inherits), and
// none of them is a document's.
TEST(PortalChooserTest, TheProgramTypesAreThoseOfProgramsAndScripts) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto write = [&folder](const char* name, const QByteArray& content) {
    QFile file(folder.filePath(QString::fromUtf8(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return file.fileName();
  };
  struct Case {
    const char* name;
    QString path;
    bool program;
  };
  const Case cases[] = {
      {"this test program", QCoreApplication::applicationFilePath(), true},
      {"/bin/sh", QStringLiteral("/bin/sh"), true},
      {"a shell script without a suffix", write("run", "#!/bin/sh\necho hi\n"), true},
      {"a shell script", write("setup.sh", "echo hi\n"), true},
      {"a Python script", write("tool.py", "print('hi')\n"), true},
      {"a Python script without a suffix", write("tool", "#!/usr/bin/env python3\nprint(1)\n"),
       true},
      {"a Perl script", write("tool.pl", "print 1;\n"), true},
      {"a text", write("notes.txt", "hello\n"), false},
      {"a README", write("README", "hello\n"), false},
      {"an image", write("a.png", "\x89PNG\r\n\x1a\n"), false},
      {"a document", write("a.pdf", "%PDF-1.4\n"), false},
  };
  QMimeDatabase types;
  for (const QString& program : ProgramMimeTypes()) {
    // Newer databases than Debian 12's name position-independent executables so.
    if (program == QLatin1String("application/x-pie-executable")) continue;
    EXPECT_TRUE(types.mimeTypeForName(program).isValid()) << program.toStdString();
  }
  for (const Case& c : cases) {
    const QMimeType type = types.mimeTypeForFile(c.path);
    bool matched = false;
    for (const QString& program : ProgramMimeTypes()) matched = matched || type.inherits(program);
    EXPECT_EQ(matched, c.program) << c.name << ": " << type.name().toStdString();
  }
}

}  // namespace
}  // namespace velmora::platform::qt
