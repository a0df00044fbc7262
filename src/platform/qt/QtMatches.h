// How a combo box's entries are drawn in its lists: those that match the typed text offered in
// a popup, with the matched part in bold (platform/common/SearchFold.h); and a file's entry by
// its name first, then its folder, which is elided in the middle when it does not fit.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QStyledItemDelegate>

namespace velmora::platform::qt {

// The rows of its source that match the typed text, in the source's order.
class MatchesFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetTyped(const QString& typed);
  const QString& Typed() const { return typed_; }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  QString typed_;
};

// A file's entry as a list shows it: its name, and its folder with the home folder as "~"
// (empty for a text without a folder).
struct FileEntryParts {
  QString name;
  QString folder;
  qsizetype nameStart = 0;   // where the name starts in the path
  qsizetype homeLength = 0;  // how much of the path "~" stands for (0: none)
};
FileEntryParts SplitFileEntry(const QString& path, const QString& home);
inline constexpr char16_t kFolderSeparator[] = u" — ";

// Draws an entry: by its name first when the list holds files, and the part that matches the
// filter's typed text (when there is a filter) in bold.
class EntryDelegate : public QStyledItemDelegate {
 public:
  EntryDelegate(const MatchesFilter* filter, bool files, QObject* parent)
      : QStyledItemDelegate(parent), filter_(filter), files_(files) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  const MatchesFilter* filter_;
  bool files_;
};

}  // namespace velmora::platform::qt
