// Shared pieces of the Qt back end: text conversion, twips, system colours, the dialog font,
// window handles and Qt's own texts in Japanese.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Types.h"

class QApplication;
class QScreen;
class QWidget;

namespace velmora::platform::qt {

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
inline std::u16string ToU16(const QString& text) {
  return text.toStdU16String();
}

inline constexpr double kTwipsPerInch = 1440.0;

// The width of one pixel in twips on a screen (the primary screen when null): 1440 divided by
// the screen's logical dots per inch, so that 96 dpi gives 15.
double TwipsPerPixel(const QScreen* screen = nullptr);
// Twips to whole pixels, rounded to the nearest.
int TwipsToPixels(double twips, double twipsPerPixel);

// The palette colour that stands for a system colour index; black for an unknown index.
QColor SystemColor(uint32_t index);
// A colour value as the model keeps it: a system colour reference (high bit set) or 0x00BBGGRR.
QColor ResolveColor(uint32_t value);
// 0x00BBGGRR of a colour.
uint32_t ToColorRef(const QColor& color);

// The font named by a form, or the first installed Japanese font when that family is missing
// (charset 128 asks for Japanese glyphs).
QFont DialogFont(std::u16string_view family, double pointSize, int16_t charset);

// A 32-bit handle for a top-level widget (its native window id when that fits), and the way
// back. Unknown handles give null.
WindowHandle HandleOfWidget(QWidget* widget);
QWidget* WidgetOfHandle(WindowHandle handle);

// Qt's switch that has its bridge take up the accessibility bus whenever one runs.
inline constexpr char kAccessibilitySwitch[] = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";

// Lets Qt take up the accessibility bus whenever one runs, so that a screen reader started
// after the dialog still finds it: Qt 6.4 looks at the bus's enabled switch (org.a11y.Status)
// only once, when its bridge first finds the bus, and never follows it. Sets
// kAccessibilitySwitch for this process's life unless the user's environment has it already,
// and starts the bridge; call once, after the QApplication is made and before the first
// widget. True when the switch is ours: the started programs are then not to inherit it.
bool TakeUpAccessibilityBus();

// Loads Qt's own Japanese texts (file and message dialogs) when the translation is installed.
// Returns whether it was found.
bool InstallJapaneseTranslations(QApplication& app);

}  // namespace velmora::platform::qt
