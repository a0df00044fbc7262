// Text conversion, twips, system colours, the dialog font, window handles and translations.
#include "platform/qt/QtSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <array>
#include <cmath>
#include <map>

namespace velmora::platform::qt {
namespace {

struct SysColorRole {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// System colour indexes 0 to 30 and the palette colour that plays the same part.
constexpr std::array<SysColorRole, 31> kSysColorRoles = {{
    {QPalette::Active, QPalette::Button},           // 0 scroll bar
    {QPalette::Active, QPalette::Window},           // 1 desktop
    {QPalette::Active, QPalette::Highlight},        // 2 active caption
    {QPalette::Inactive, QPalette::Mid},            // 3 inactive caption
    {QPalette::Active, QPalette::Window},           // 4 menu
    {QPalette::Active, QPalette::Base},             // 5 window
    {QPalette::Active, QPalette::Shadow},           // 6 window frame
    {QPalette::Active, QPalette::WindowText},       // 7 menu text
    {QPalette::Active, QPalette::Text},             // 8 window text
    {QPalette::Active, QPalette::HighlightedText},  // 9 caption text
    {QPalette::Active, QPalette::Button},           // 10 active border
    {QPalette::Inactive, QPalette::Button},         // 11 inactive border
    {QPalette::Active, QPalette::Mid},              // 12 application workspace
    {QPalette::Active, QPalette::Highlight},        // 13 highlight
    {QPalette::Active, QPalette::HighlightedText},  // 14 highlight text
    {QPalette::Active, QPalette::Button},           // 15 button face
    {QPalette::Active, QPalette::Dark},             // 16 button shadow
    {QPalette::Disabled, QPalette::Text},           // 17 gray text
    {QPalette::Active, QPalette::ButtonText},       // 18 button text
    {QPalette::Inactive, QPalette::WindowText},     // 19 inactive caption text
    {QPalette::Active, QPalette::Light},            // 20 button highlight (3-D highlight)
    {QPalette::Active, QPalette::Shadow},           // 21 3-D dark shadow
    {QPalette::Active, QPalette::Midlight},         // 22 3-D light
    {QPalette::Inactive, QPalette::ToolTipText},    // 23 tooltip text
    {QPalette::Inactive, QPalette::ToolTipBase},    // 24 tooltip background
    {QPalette::Active, QPalette::Window},           // 25 unused
    {QPalette::Active, QPalette::Link},             // 26 hot-tracked item
    {QPalette::Active, QPalette::Highlight},        // 27 active caption gradient
    {QPalette::Inactive, QPalette::Mid},            // 28 inactive caption gradient
    {QPalette::Active, QPalette::Highlight},        // 29 menu highlight
    {QPalette::Active, QPalette::Window},           // 30 menu bar
}};

constexpr std::array<const char*, 6> kJapaneseFallbacks = {
    "Noto Sans CJK JP", "Noto Sans JP", "IPAPGothic", "IPAGothic", "VL PGothic", "TakaoPGothic"};

constexpr int16_t kShiftJisCharset = 128;

std::map<WindowHandle, QPointer<QWidget>>& HandleTable() {
  static std::map<WindowHandle, QPointer<QWidget>> table;
  return table;
}

}  // namespace

double TwipsPerPixel(const QScreen* screen) {
  if (!screen) screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
  return kTwipsPerInch / (dpi > 0 ? dpi : 96.0);
}

int TwipsToPixels(double twips, double twipsPerPixel) {
  return static_cast<int>(std::lround(twips / twipsPerPixel));
}

QColor SystemColor(uint32_t index) {
  if (index >= kSysColorRoles.size()) return QColor(Qt::black);
  const SysColorRole& entry = kSysColorRoles[index];
  return QGuiApplication::palette().color(entry.group, entry.role);
}

QColor ResolveColor(uint32_t value) {
  if (value & 0x80000000u) return SystemColor(value & 0x00FFFFFFu);
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

uint32_t ToColorRef(const QColor& color) {
  const QColor rgb = color.toRgb();
  return static_cast<uint32_t>(rgb.red()) | (static_cast<uint32_t>(rgb.green()) << 8) |
         (static_cast<uint32_t>(rgb.blue()) << 16);
}

QFont DialogFont(std::u16string_view family, double pointSize, int16_t charset) {
  const QString wanted = ToQString(family);
  QStringList families;
  if (!wanted.isEmpty()) families << wanted;
  if (wanted.isEmpty() || !QFontDatabase::hasFamily(wanted)) {
    QString fallback;
    for (const char* name : kJapaneseFallbacks) {
      if (QFontDatabase::hasFamily(QString::fromLatin1(name))) {
        fallback = QString::fromLatin1(name);
        break;
      }
    }
    if (fallback.isEmpty() && charset == kShiftJisCharset) {
      const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
      if (!japanese.isEmpty()) fallback = japanese.front();
    }
    if (!fallback.isEmpty()) families.prepend(fallback);
  }
  QFont font = QGuiApplication::font();
  if (!families.isEmpty()) font.setFamilies(families);
  if (pointSize > 0) font.setPointSizeF(pointSize);
  return font;
}

WindowHandle HandleOfWidget(QWidget* widget) {
  if (!widget) return 0;
  auto& table = HandleTable();
  for (const auto& [handle, known] : table) {
    if (known == widget) return handle;
  }
  // The native id where it fits 32 bits (X11), else a number of our own above every id seen.
  const auto native = static_cast<quint64>(widget->window()->winId());
  WindowHandle handle =
      native != 0 && native <= 0xFFFFFFFFu ? static_cast<WindowHandle>(native) : 0;
  const auto taken = [&table](WindowHandle h) {
    const auto it = table.find(h);
    return it != table.end() && it->second;
  };
  if (handle == 0 || taken(handle)) {
    handle = table.empty() ? 0x10000u : table.rbegin()->first + 1;
  }
  table[handle] = widget;
  return handle;
}

QWidget* WidgetOfHandle(WindowHandle handle) {
  auto& table = HandleTable();
  const auto it = table.find(handle);
  if (it == table.end()) return nullptr;
  if (!it->second) {
    table.erase(it);
    return nullptr;
  }
  return it->second;
}

bool TakeUpAccessibilityBus() {
  // Qt's bridge reads the switch when it first finds the accessibility bus: as it starts, or
  // later, when the bus itself starts after us. So it stays set for our whole life; the
  // programs started from the dialog are kept from inheriting it (the starter leaves it out).
  const bool ours = !qEnvironmentVariableIsSet(kAccessibilitySwitch);
  if (ours) qputenv(kAccessibilitySwitch, "1");
  QAccessible::isActive();
  return ours;
}

bool InstallJapaneseTranslations(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QStringLiteral("qtbase_ja"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    return true;
  }
  delete translator;
  return false;
}

}  // namespace velmora::platform::qt
