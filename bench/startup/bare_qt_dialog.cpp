// The yardstick for Velmora's start: a plain Qt Widgets dialog with the same controls, texts,
// places and font, written the ordinary way (no model, no view layer, no start-up tricks). OK
// (or Enter) starts the program given on the command line with posix_spawn and ends.
//
//   bare_qt_dialog [PROGRAM [ARG...]]
#include <spawn.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <vector>

extern char** environ;

namespace {

// Twips to pixels at 96 dpi, as the dialog's places are given.
int Px(int twips) {
  return (twips + 7) / 15;
}

template <class W>
W* Place(W* widget, int left, int top, int width, int height) {
  widget->setGeometry(Px(left), Px(top), Px(width), Px(height));
  return widget;
}

// A check box as wide as its caption needs.
QCheckBox* Check(QDialog* dialog, const QString& text, int left, int top, int width) {
  auto* box = Place(new QCheckBox(text, dialog), left, top, width, 240);
  box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
  return box;
}

QLabel* Label(QDialog* dialog, const QString& text, int left, int top, QWidget* buddy) {
  auto* label = new QLabel(text, dialog);
  label->setBuddy(buddy);
  label->move(Px(left), Px(top));
  label->adjustSize();
  return label;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> command(argv + 1, argv + argc);
  command.push_back(nullptr);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  // The Japanese families Velmora's dialog looks for, in its order: the first one installed is
  // the font of both (with one font for the yardstick, the other font's file and faces weighed
  // in the comparison where more than one is installed).
  QFont font;
  font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                    QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")});
  font.setPointSizeF(9);
  QApplication::setFont(font);

  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Velmora"));
  dialog.setFixedSize(Px(7350), Px(2880));

  auto* program = Place(new QComboBox(&dialog), 240, 480, 4215, 300);
  program->setEditable(true);
  program->addItems({QStringLiteral("/usr/bin/gimp"), QStringLiteral("/usr/bin/mousepad")});
  program->setEditText(QStringLiteral("/usr/bin/true %1"));
  Label(&dialog, QStringLiteral("起動するプログラム(&P):"), 240, 240, program);
  Place(new QPushButton(QStringLiteral("参照"), &dialog), 4560, 480, 855, 300);
  auto* file = Place(new QComboBox(&dialog), 240, 1080, 4215, 300);
  file->setEditable(true);
  for (int i = 0; i < 20; ++i)
    file->addItem(QStringLiteral("/home/u/documents/report-%1.txt").arg(i));
  Label(&dialog, QStringLiteral("開くファイル名(&F):"), 240, 840, file);
  Place(new QPushButton(QStringLiteral("参照"), &dialog), 4560, 1080, 855, 300);
  auto* length = Place(new QLineEdit(QStringLiteral("20"), &dialog), 3000, 1515, 735, 270);
  Label(&dialog, QStringLiteral("最大記憶履歴数（0で制限なし）(&M):"), 240, 1560, length);
  auto* size = Place(new QComboBox(&dialog), 1920, 1860, 1455, 300);
  size->addItems({QStringLiteral("通常"), QStringLiteral("最小化"), QStringLiteral("最大化")});
  Label(&dialog, QStringLiteral("ウインドウの大きさ(&S):"), 240, 1920, size);
  Check(&dialog, QStringLiteral("短いファイル名を使う(&D)"), 240, 2280, 2055);
  Check(&dialog, QStringLiteral("COMMAND.COMで起動(&O)"), 240, 2520, 2535);
  auto* autoClose = Check(&dialog, QStringLiteral("終了時に閉じる(&C)"), 3000, 2520, 1815);
  autoClose->setChecked(true);
  autoClose->setEnabled(false);
  auto* ok = Place(new QPushButton(QStringLiteral("OK"), &dialog), 5880, 120, 1215, 375);
  ok->setDefault(true);
  auto* cancel =
      Place(new QPushButton(QStringLiteral("キャンセル"), &dialog), 5880, 600, 1215, 375);
  for (int x : {5640, 5655}) {
    auto* line = Place(new QFrame(&dialog), x, 120, 15, 2640);
    line->setFrameShape(QFrame::VLine);
  }

  QObject::connect(ok, &QPushButton::clicked, [&] {
    if (command.size() > 1) {
      pid_t pid = 0;
      posix_spawn(&pid, command[0], nullptr, nullptr, command.data(), environ);
    }
    app.quit();
  });
  QObject::connect(cancel, &QPushButton::clicked, &app, &QApplication::quit);
  dialog.show();
  program->setFocus();
  return app.exec();
}
