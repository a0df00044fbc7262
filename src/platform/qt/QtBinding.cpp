// The helpers that the bindings of every kind of control share.
#include "platform/qt/QtBinding.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/common/Utf8.h"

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

namespace {

// The name bytes of one line of a URI list ("file:///a%20b", "file://localhost/a"), decoded
// from its percent escapes; nullopt for another scheme, another host, or a name that no file can
// have (a NUL).
std::optional<QByteArray> LocalFileBytes(QByteArray line) {
  line = line.trimmed();
  if (line.isEmpty() || line.startsWith('#')) return std::nullopt;  // comments, RFC 2483
  const QUrl url(QString::fromUtf8(line));
  if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
  const QString host = url.host();
  if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
    return std::nullopt;
  // The path as the list spelt it: QUrl would decode it as UTF-8, and a name that is not UTF-8
  // would become another (U+FFFD) name.
  qsizetype start = line.indexOf(':') + 1;
  if (line.mid(start, 2) == "//") start = line.indexOf('/', start + 2);
  if (start < 0) return std::nullopt;
  QByteArray path = line.mid(start);
  for (const char stop : {'?', '#'}) {
    const qsizetype at = path.indexOf(stop);
    if (at >= 0) path.truncate(at);
  }
  QByteArray bytes = QByteArray::fromPercentEncoding(path);
  if (bytes.isEmpty() || bytes.contains('\0')) return std::nullopt;
  return bytes;
}

}  // namespace

std::vector<std::u16string> LocalFiles(const QMimeData* mime) {
  std::vector<std::u16string> files;
  if (!mime || !mime->hasUrls()) return files;
  // Names are bytes: each keeps them, as the UTF-8 converter carries those that are not UTF-8.
  for (const QByteArray& line : mime->data(QStringLiteral("text/uri-list")).split('\n')) {
    if (const std::optional<QByteArray> bytes = LocalFileBytes(line)) {
      files.push_back(
          text::FromUtf8(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size()))));
    }
  }
  return files;
}

void SetEditText(QLineEdit& edit, const QString& text, const QString& before, int cursor) {
  if (edit.text() != text) edit.setText(text);
  if (text == before && edit.cursorPosition() != cursor) edit.setCursorPosition(cursor);
}

}  // namespace velmora::platform::qt
