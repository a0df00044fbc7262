// Which file chooser 参照 opens on this desktop: Qt's own dialog, the desktop portal's (called by
// Velmora itself), or the platform theme's native dialog, so that the programs filter, the start
// folder and the captions reach whichever the user sees.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <optional>

#include "platform/qt/QtFileDialogs.h"

namespace velmora::platform::qt {

enum class Chooser { kOwn, kPortal, kNative };

// The class of the native file dialog that the platform theme would show instead of Qt's own
// (its dialog helper's class name: QXdgDesktopPortalFileDialog, QGtk3FileDialogHelper, ...);
// empty when it shows none (Qt then shows its own), or native dialogs are turned off. A class
// once found is kept for the process.
QString NativeFileDialogKind();

// For a request, given that class: an open request goes to the portal through Velmora's own
// call (Qt's call to it leaves out the start folder of an open request, and gives MIME types
// only as a filter each, under the type's own name, never as one プログラム filter beside all
// files); any other native dialog takes name patterns only, so a request with the programs
// filter gets Qt's own dialog, which shows programs only; everything else goes to the native
// dialog.
Chooser ChooserFor(const FileDialogRequest& request, const QString& nativeKind);

// QtFileDialogs' runner: opens the chooser ChooserFor gives; where the portal cannot show its
// chooser (no portal on the bus, a chooser that failed), Qt's own dialog opens instead.
std::optional<FileDialogAnswer> RunDesktopChooser(const FileDialogRequest& request);
// The same for a given native dialog class and with the portal on the given bus.
std::optional<FileDialogAnswer> RunDesktopChooser(const FileDialogRequest& request,
                                                  const QString& nativeKind, QDBusConnection bus);

}  // namespace velmora::platform::qt
