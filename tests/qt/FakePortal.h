// The test's own desktop portal (fake_portal.py on a private session bus, both started and
// stopped by the test) and readers of the OpenFile calls it records.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "platform/qt/QtPortalChooser.h"

namespace velmora::platform::qt::test_portal {

constexpr char kPortalKind[] = "QXdgDesktopPortalFileDialog";

// Debian's Python, which has Debian's D-Bus and GLib bindings (another python3 may come first
// on PATH).
inline QString Python() {
  return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                           : QStringLiteral("python3");
}

// A session bus and the fake portal on it, for one test; both stopped by their process ids.
class FakePortal {
 public:
  // Empty when it runs; else what is missing.
  QString Start() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
      return QStringLiteral("dbus-daemon (package dbus-daemon)");
    }
    if (QProcess::execute(
            Python(),
            {QStringLiteral("-c"),
             QStringLiteral("import importlib.util as u, sys; "
                            "sys.exit(0 if u.find_spec('dbus') and u.find_spec('gi') else 1)")}) !=
        0) {
      return QStringLiteral("python3 with dbus and gi (python3-dbus, python3-gi)");
    }
    if (!folder_.isValid()) return QStringLiteral("a temporary folder");
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1"),
                   QStringLiteral("--address=unix:dir=") + folder_.path()});
    if (!daemon_.waitForReadyRead(10000)) return QStringLiteral("a running dbus-daemon");
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    SetControl(QJsonObject{{QStringLiteral("code"), 1}});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    portal_.setProcessEnvironment(environment);
    portal_.setProcessChannelMode(QProcess::ForwardedChannels);
    portal_.start(Python(), {QStringLiteral(VELMORA_TEST_SOURCE_DIR "/fake_portal.py"),
                             RecordPath(), folder_.filePath(QStringLiteral("control.json"))});
    bus_ = QDBusConnection::connectToBus(address_, QStringLiteral("velmora-portal-test"));
    const bool up = QTest::qWaitFor(
        [this] {
          return bus_.interface() && bus_.interface()->isServiceRegistered(
                                         QStringLiteral("org.freedesktop.portal.Desktop"));
        },
        10000);
    return up ? QString() : QStringLiteral("the fake portal on the bus");
  }
  ~FakePortal() {
    QDBusConnection::disconnectFromBus(QStringLiteral("velmora-portal-test"));
    for (QProcess* process : {&portal_, &daemon_}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
      process->waitForFinished(5000);
    }
  }

  void SetControl(const QJsonObject& control) {
    QFile file(folder_.filePath(QStringLiteral("control.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(control).toJson());
  }
  // The calls made so far, oldest first.
  QList<QJsonObject> Calls() const {
    QList<QJsonObject> calls;
    QFile file(RecordPath());
    if (!file.open(QIODevice::ReadOnly)) return calls;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.isEmpty()) calls << QJsonDocument::fromJson(line).object();
    }
    return calls;
  }
  QDBusConnection& bus() { return bus_; }

 private:
  QString RecordPath() const { return folder_.filePath(QStringLiteral("calls.jsonl")); }

  QTemporaryDir folder_;
  QProcess daemon_;
  QProcess portal_;
  QString address_;
  QDBusConnection bus_{QString()};
};

// A file URI of a name's bytes.
inline QString FileUri(const QByteArray& path) {
  return QStringLiteral("file://") + QString::fromLatin1(QByteArray(path).toPercentEncoding("/"));
}

// The filters of a recorded call as "caption: type:pattern type:pattern" lines.
inline QStringList RecordedFilters(const QJsonValue& filters) {
  QStringList lines;
  for (const QJsonValue& filter : filters.toArray()) {
    QString line = filter[0].toString() + u':';
    for (const QJsonValue& condition : filter[1].toArray()) {
      line += u' ' + QString::number(condition[0].toInt()) + u':' + condition[1].toString();
    }
    lines << line;
  }
  return lines;
}

inline QByteArray RecordedBytes(const QJsonValue& bytes) {
  QByteArray out;
  for (const QJsonValue& b : bytes.toArray()) out.append(static_cast<char>(b.toInt()));
  return out;
}

// Made through the system's own call: QFile would read a name that is not UTF-8 as another.
inline void WriteFile(const QByteArray& path, mode_t mode) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path.toStdString();
  ::close(fd);
}

inline QString ProgramsLine() {
  QString line = QStringLiteral("プログラム:");
  for (const QString& type : ProgramMimeTypes()) line += QStringLiteral(" 1:") + type;
  return line;
}

}  // namespace velmora::platform::qt::test_portal
