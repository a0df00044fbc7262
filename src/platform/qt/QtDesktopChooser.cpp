// The choice of file chooser, from the dialog helper that the platform theme would use.
#include "platform/qt/QtDesktopChooser.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformdialoghelper.h>
#include <qpa/qplatformtheme.h>

#include <QCoreApplication>
#include <memory>

#include "platform/qt/QtPortalChooser.h"

namespace velmora::platform::qt {
namespace {

constexpr char kPortalDialog[] = "QXdgDesktopPortalFileDialog";

std::optional<FileDialogAnswer> RunOwnDialog(const FileDialogRequest& request) {
  FileDialogRequest own = request;
  own.options |= QFileDialog::DontUseNativeDialog;
  return QtFileDialogs::RunQFileDialog(own);
}

}  // namespace

QString NativeFileDialogKind() {
  if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)) return {};
  // A class once found stays (the theme is the process's); none is asked for again, since the
  // portal's theme gives its dialog only once it has heard from the portal, after the start.
  // (GTK's helper makes a chooser of its own to answer: asked once, not at every browse.)
  static QString found;
  if (!found.isEmpty()) return found;
  QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
  if (!theme || !theme->usePlatformNativeDialog(QPlatformTheme::FileDialog)) return {};
  const std::unique_ptr<QPlatformDialogHelper> helper(
      theme->createPlatformDialogHelper(QPlatformTheme::FileDialog));
  if (helper) found = QString::fromLatin1(helper->metaObject()->className());
  return found;
}

Chooser ChooserFor(const FileDialogRequest& request, const QString& nativeKind) {
  if (nativeKind.isEmpty() || request.options.testFlag(QFileDialog::DontUseNativeDialog)) {
    return Chooser::kOwn;
  }
  if (nativeKind == QLatin1String(kPortalDialog)) {
    return request.mode == FileDialogRequest::Mode::Open ? Chooser::kPortal : Chooser::kNative;
  }
  return request.programsFilter >= 0 ? Chooser::kOwn : Chooser::kNative;
}

std::optional<FileDialogAnswer> RunDesktopChooser(const FileDialogRequest& request) {
  const QString kind = NativeFileDialogKind();
  return RunDesktopChooser(
      request, kind,
      ChooserFor(request, kind) == Chooser::kPortal ? PortalBus() : QDBusConnection(QString()));
}

std::optional<FileDialogAnswer> RunDesktopChooser(const FileDialogRequest& request,
                                                  const QString& nativeKind, QDBusConnection bus) {
  switch (ChooserFor(request, nativeKind)) {
    case Chooser::kPortal:
      if (std::optional<FileDialogAnswer> answer = RunPortalChooser(request, bus)) {
        return answer;
      }
      return RunOwnDialog(request);
    case Chooser::kOwn:
      return RunOwnDialog(request);
    case Chooser::kNative:
      break;
  }
  return QtFileDialogs::RunQFileDialog(request);
}

}  // namespace velmora::platform::qt
