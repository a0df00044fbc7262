// The typed text's matches, and the drawing of the entries of a combo box's lists
// (QtMatches.h).
#include "platform/qt/QtMatches.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStyle>
#include <optional>
#include <vector>

#include "platform/common/SearchFold.h"
#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {

namespace {

// Keeps the source rows that match the typed text and paints an entry as a line of runs, each
// plain, bold or faint. The filter holds the typed text; the delegate reads it through Typed()
// when it paints and searches the entry again, so the list and the bold part rest on the same
// search. For files the match is found in the whole path and then shifted into the name or the
// folder. The style draws the item without its text, and the runs go over it from left to right.
struct Run {
  QString text;
  bool bold = false;
  bool dim = false;
};

// text as runs, the part from start of length count bold (none when count is 0).
void AddRuns(std::vector<Run>& runs, const QString& text, qsizetype start, qsizetype count,
             bool dim) {
  // A span that does not lie wholly in this text leaves it as one plain run. A match in the folder
  // arrives here for the name with a negative start: in "/a/notes" a match at 1 gives 1 - 3 = -2.
  if (count <= 0 || start < 0 || start + count > text.size()) {
    runs.push_back({text, false, dim});
    return;
  }
  runs.push_back({text.left(start), false, dim});
  runs.push_back({text.mid(start, count), true, dim});
  runs.push_back({text.mid(start + count), false, dim});
}

// Measures each run in the weight it is painted with, so that the room left for the folder agrees
// with the painting loop.
int Width(const std::vector<Run>& runs, const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  int width = 0;
  for (const Run& run : runs)
    width += QFontMetrics(run.bold ? bold : font).horizontalAdvance(run.text);
  return width;
}

}  // namespace

void MatchesFilter::SetTyped(const QString& typed) {
  if (typed == typed_) return;
  typed_ = typed;
  invalidateFilter();
}

bool MatchesFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  // With nothing typed no row is offered, rather than the whole source.
  if (typed_.isEmpty()) return false;
  const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
  // A heading row (the one above the desktop's files) is no entry.
  if (!(sourceModel()->flags(index) & Qt::ItemIsSelectable)) return false;
  const QString entry = index.data().toString();
  return searchfold::Find(ToU16(entry), ToU16(typed_)).has_value();
}

FileEntryParts SplitFileEntry(const QString& path, const QString& home) {
  FileEntryParts parts;
  const qsizetype slash = path.lastIndexOf(u'/');
  // A path that ends in its slash has no name after it, so it stays whole as the name, with an
  // empty folder.
  if (slash < 0 || slash + 1 == path.size()) {
    parts.name = path;
    return parts;
  }
  parts.nameStart = slash + 1;
  parts.name = path.mid(slash + 1);
  // For a file in the root left(0) would be empty, which paint takes for no folder.
  parts.folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
  // The added slash keeps "/home/u2" from counting as inside "/home/u". With that home,
  // "/home/u/docs/a.txt" gives the folder "~/docs", homeLength 7 and nameStart 13.
  if (!home.isEmpty() && home != QStringLiteral("/") &&
      (parts.folder == home || parts.folder.startsWith(home + u'/'))) {
    parts.homeLength = home.size();
    parts.folder = u'~' + parts.folder.mid(home.size());
  }
  return parts;
}

void EntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QString text = item.text;
  std::optional<searchfold::Span> span;
  if (filter_) span = searchfold::Find(ToU16(text), ToU16(filter_->Typed()));
  if (!span && !files_) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QWidget* widget = item.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The margin the style keeps around an item's text, where the style would put it.
  const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, widget) + 1;
  const auto start = span ? static_cast<qsizetype>(span->start) : 0;
  const auto count = span ? static_cast<qsizetype>(span->length) : 0;

  std::vector<Run> runs;
  const FileEntryParts parts =
      files_ ? SplitFileEntry(text, QDir::homePath()) : FileEntryParts{text, {}, 0, 0};
  if (parts.folder.isEmpty()) {
    AddRuns(runs, text, start, count, false);
  } else {
    AddRuns(runs, parts.name, start - parts.nameStart, count, false);
    runs.push_back({QString::fromUtf16(kFolderSeparator), false, true});
    // Negative when the name alone overfills the line; the folder then gets a room of 0.
    const int room = area.width() - 2 * margin - Width(runs, item.font);
    const QString elided =
        QFontMetrics(item.font).elidedText(parts.folder, Qt::ElideMiddle, std::max(room, 0));
    // The match is marked in the folder only where it shows whole.
    qsizetype at = -1;
    // The match must end before the slash at nameStart - 1. "~" stands for homeLength characters,
    // so "docs" at 8 in the path above moves to 8 - 7 + 1 = 2; a match that starts within the home
    // part is not marked.
    if (elided == parts.folder && start + count <= parts.nameStart - 1) {
      at = parts.homeLength == 0       ? start
           : start >= parts.homeLength ? start - parts.homeLength + 1
                                       : -1;
    }
    AddRuns(runs, elided, at, at < 0 ? 0 : count, true);
  }

  // Emptied so that the style does not draw the text under the runs.
  item.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
  const bool selected = item.state & QStyle::State_Selected;
  QColor ink = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  // An entry of the model's own colour (the desktop's files, set apart) keeps it.
  if (const QVariant own = index.data(Qt::ForegroundRole); !selected && own.canConvert<QBrush>()) {
    ink = own.value<QBrush>().color();
  }
  QColor faint = ink;
  // Taken from the settled ink, so the folder follows the selection's or the entry's own colour.
  faint.setAlphaF(0.65f);
  painter->save();
  QFont bold = item.font;
  bold.setBold(true);
  int x = area.left() + margin;
  for (const Run& run : runs) {
    if (run.text.isEmpty() || x >= area.right()) continue;
    const QFont& font = run.bold ? bold : item.font;
    painter->setFont(font);
    painter->setPen(run.dim ? faint : ink);
    const QRect place(x, area.top(), area.right() - x, area.height());
    painter->drawText(place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, run.text);
    x += QFontMetrics(font).horizontalAdvance(run.text);
  }
  painter->restore();
}

}  // namespace velmora::platform::qt
