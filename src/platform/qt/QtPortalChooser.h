// The desktop portal's file chooser (org.freedesktop.portal.FileChooser) called over the session
// bus by Velmora itself, so that the programs filter reaches it as MIME types (executables have
// no name patterns) and the start folder and the filters' captions are the ones asked for.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>

#include "platform/qt/QtFileDialogs.h"

class QDBusArgument;

namespace velmora::platform::qt {

// One condition of a filter, as the portal takes it: a glob pattern (0) or a MIME type (1).
struct PortalCondition {
  static constexpr uint32_t kGlob = 0;
  static constexpr uint32_t kMimeType = 1;
  uint32_t type = kGlob;
  QString pattern;
  friend bool operator==(const PortalCondition&, const PortalCondition&) = default;
};

// A filter: the caption the chooser shows and its conditions (the D-Bus type (sa(us))).
struct PortalFilter {
  QString caption;
  QList<PortalCondition> conditions;
  friend bool operator==(const PortalFilter&, const PortalFilter&) = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalCondition& condition);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalCondition& condition);
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter);

// The MIME types of what a user would start as a program: executables (position-dependent and
// not), AppImages, and the scripts of the usual interpreters.
QStringList ProgramMimeTypes();

// The request's filters for the portal: the programs filter as MIME types, every other one as
// its patterns, each under the caption the dialog would show.
QList<PortalFilter> PortalFilters(const FileDialogRequest& request);

// The options of the OpenFile call for the request (handle_token, modal, multiple, filters,
// current_filter, current_folder as the folder's bytes with their NUL).
QVariantMap PortalOpenOptions(const FileDialogRequest& request, const QString& token);

// The portal's name for the window that owns the chooser ("x11:<window id in hex>"); empty when
// there is none it can use.
QString PortalParentWindow(const FileDialogRequest& request);

// Opens the portal's chooser for an open request and waits (the user's input to Velmora's
// windows held back, as under a modal dialog) for the user's answer. nullopt when the portal is not
// there or could not show its chooser: the caller shows another. Paths come back as their names'
// bytes.
std::optional<FileDialogAnswer> RunPortalChooser(const FileDialogRequest& request,
                                                 QDBusConnection bus);

// The session bus for the portal: Qt's own connection when it has one, else a connection of
// our own (the first look for the bus may have been made before it was there).
QDBusConnection PortalBus();

}  // namespace velmora::platform::qt

Q_DECLARE_METATYPE(velmora::platform::qt::PortalCondition)
Q_DECLARE_METATYPE(velmora::platform::qt::PortalFilter)
