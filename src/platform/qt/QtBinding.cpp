// The helpers that the bindings of every kind of control share.
#include "platform/qt/QtBinding.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace velmora::platform::qt {

std::vector<std::u16string> CommitSteps(const std::u16string& before, const std::u16string& after) {
  const size_t shorter = std::min(before.size(), after.size());
  size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  if (prefix > 0 && QChar::isHighSurrogate(after[prefix - 1])) --prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  if (suffix > 0 && QChar::isLowSurrogate(after[after.size() - suffix])) --suffix;
  const std::u16string head = after.substr(0, prefix);
  const std::u16string tail = after.substr(after.size() - suffix);
  const std::u16string inserted = after.substr(prefix, after.size() - prefix - suffix);
  std::vector<std::u16string> steps;
  for (size_t i = 0; i < inserted.size(); ++i) {
    if (QChar::isHighSurrogate(inserted[i]) && i + 1 < inserted.size()) ++i;
    steps.push_back(head + inserted.substr(0, i + 1) + tail);
  }
  if (steps.empty() || steps.back() != after) steps.push_back(after);
  return steps;
}

QString WithoutMnemonics(const QString& caption) {
  QString plain;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

std::vector<std::u16string> LocalFiles(const QMimeData* mime) {
  std::vector<std::u16string> files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files.push_back(ToU16(QDir::toNativeSeparators(url.toLocalFile())));
  }
  return files;
}

void SetEditText(QLineEdit& edit, const QString& text, const QString& before, int cursor) {
  if (edit.text() != text) edit.setText(text);
  if (text == before && edit.cursorPosition() != cursor) edit.setCursorPosition(cursor);
}

}  // namespace velmora::platform::qt
