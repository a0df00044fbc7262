// The Response signal of a portal request, and what its results hold.
#include "platform/qt/QtPortalResponse.h"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace velmora::platform::qt {

// Keeps the first answer to a portal request and announces it with Answered(), after which Uris()
// and Filter() read the stored results.
bool PortalResponse::Listen(QDBusConnection& bus, const QString& service, const QString& path) {
  return bus.connect(service, path, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
}

void PortalResponse::OnResponse(uint response, const QVariantMap& results) {
  // RunPortalChooser may listen on two paths with one object; a second signal must not replace the
  // answer.
  if (answered_) return;
  answered_ = true;
  code_ = response;
  results_ = results;
  emit Answered();
}

QStringList PortalResponse::Uris() const {
  return results_.value(QStringLiteral("uris")).toStringList();
}

std::optional<PortalFilter> PortalResponse::Filter() const {
  const QVariant value = results_.value(QStringLiteral("current_filter"));
  if (!value.canConvert<QDBusArgument>()) return std::nullopt;
  const auto argument = value.value<QDBusArgument>();
  // Reading with >> needs exactly this layout, a caption and its pairs of type and pattern;
  // another one counts as no filter.
  if (argument.currentSignature() != QLatin1String("(sa(us))")) return std::nullopt;
  PortalFilter filter;
  argument >> filter;
  return filter;
}

}  // namespace velmora::platform::qt
