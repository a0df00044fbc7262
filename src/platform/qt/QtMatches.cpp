// The typed text's matches and their highlighting in the popup (QtMatches.h).
#include "platform/qt/QtMatches.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "platform/qt/QtSupport.h"
#include "platform/common/SearchFold.h"

namespace velmora::platform::qt {

void MatchesFilter::SetTyped(const QString& typed) {
  if (typed == typed_) return;
  typed_ = typed;
  invalidateFilter();
}

bool MatchesFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (typed_.isEmpty()) return false;
  const QString entry = sourceModel()->index(sourceRow, 0, sourceParent).data().toString();
  return searchfold::Find(ToU16(entry), ToU16(typed_)).has_value();
}

void MatchHighlighter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QString text = item.text;
  const auto span = searchfold::Find(ToU16(text), ToU16(filter_.Typed()));
  if (!span) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The item's frame and background as the style draws them, then the text in three runs
  // where the style would put it.
  const QWidget* widget = item.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
  item.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
  const bool selected = item.state & QStyle::State_Selected;
  painter->save();
  painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  const auto start = static_cast<qsizetype>(span->start);
  const auto length = static_cast<qsizetype>(span->length);
  const QString runs[] = {text.left(start), text.mid(start, length), text.mid(start + length)};
  QFont bold = item.font;
  bold.setBold(true);
  // The margin the style keeps around an item's text.
  int x = area.left() + style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, widget) + 1;
  for (int i = 0; i < 3 && x < area.right(); ++i) {
    const QFont& font = i == 1 ? bold : item.font;
    painter->setFont(font);
    const QRect run(x, area.top(), area.right() - x, area.height());
    painter->drawText(run, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, runs[i]);
    x += QFontMetrics(font).horizontalAdvance(runs[i]);
  }
  painter->restore();
}

}  // namespace velmora::platform::qt
