// The dialog of the view's tests as a real window, maximized once it is on the screen the way
// the title bar's maximize button of Qt's own decorations does it, and back again. Prints the
// window's state and size after each and ends with 0; a compositor that ends the client ends it
// sooner.
//   maximize_probe [--unguarded]   (--unguarded: without KeepFixedSize)
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>

#include "platform/qt/QtFormView.h"
#include "platform/qt/QtStartup.h"
#include "qt/TestDialog.h"

int main(int argc, char** argv) {
  namespace qt = velmora::platform::qt;
  const bool guarded = !(argc > 1 && std::strcmp(argv[1], "--unguarded") == 0);
  QApplication app(argc, argv);
  velmora::test::TestDialog dialog;
  qt::FormView view(dialog.form);
  view.Show();
  if (guarded) qt::KeepFixedSize(*view.window());
  QWindow* window = view.window()->windowHandle();
  const QSize before = view.window()->size();
  QTimer::singleShot(
      800, [window] { window->setWindowStates(window->windowStates() ^ Qt::WindowMaximized); });
  QTimer::singleShot(2000, [&] {
    std::printf("maximized %d wider %d\n", (window->windowStates() & Qt::WindowMaximized) ? 1 : 0,
                view.window()->width() > before.width() ? 1 : 0);
    window->setWindowStates(window->windowStates() ^ Qt::WindowMaximized);
  });
  QTimer::singleShot(3200, [&] {
    std::printf("maximized %d size-kept %d fixed %d\n",
                (window->windowStates() & Qt::WindowMaximized) ? 1 : 0,
                view.window()->size() == before ? 1 : 0,
                view.window()->maximumSize() == before ? 1 : 0);
    std::fflush(stdout);
    QApplication::exit(0);
  });
  // Ends as the program does: Qt's Wayland clean-up is left to the end of the process.
  const int code = QApplication::exec();
  std::fflush(nullptr);
  ::_exit(code);
}
