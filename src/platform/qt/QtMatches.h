// The entries a combo box offers while the user types: those whose text contains the typed
// text as a Japanese input method types it (util/SearchFold.h), with the matched part shown in
// bold in the popup.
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

// Draws an entry with the part that matches the filter's typed text in bold.
class MatchHighlighter : public QStyledItemDelegate {
 public:
  MatchHighlighter(const MatchesFilter& filter, QObject* parent)
      : QStyledItemDelegate(parent), filter_(filter) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  const MatchesFilter& filter_;
};

}  // namespace velmora::platform::qt
