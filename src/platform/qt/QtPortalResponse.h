// The answer of one portal request: its Response signal (a code and the results), received on
// the request's object path.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <optional>

#include "platform/qt/QtPortalChooser.h"

namespace velmora::platform::qt {

class PortalResponse : public QObject {
  Q_OBJECT

 public:
  // The response codes: the user chose, the user cancelled, the chooser ended another way.
  static constexpr uint32_t kChosen = 0;
  static constexpr uint32_t kCancelled = 1;
  static constexpr uint32_t kFailed = 2;

  // Receives the Response signal that service sends on the request object at path.
  bool Listen(QDBusConnection& bus, const QString& service, const QString& path);

  bool answered() const { return answered_; }
  uint32_t code() const { return code_; }
  // The chosen files' URIs, and the filter the chooser had at the end (when it says).
  QStringList Uris() const;
  std::optional<PortalFilter> Filter() const;

 signals:
  void Answered();

 private slots:
  void OnResponse(uint response, const QVariantMap& results);

 private:
  bool answered_ = false;
  uint32_t code_ = kFailed;
  QVariantMap results_;
};

}  // namespace velmora::platform::qt
