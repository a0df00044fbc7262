// The combo box's item model: the list's rows, then the heading and the offered entries.
#include "platform/qt/QtComboListModel.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {

namespace {
// The heading above the files the desktop recorded as opened by the program.
constexpr char16_t kOfferedHeading[] = u"― デスクトップの最近使ったファイル ―";
}  // namespace

ComboListModel::ComboListModel(const forms::ComboBox& box, QObject* parent)
    : QAbstractListModel(parent), box_(box), rows_(box.ListCount()), offered_(OfferedRows()) {}

int ComboListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_ + offered_;
}

QVariant ComboListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  if (row >= rows_) return OfferedData(row - rows_, role);
  // While a change is being told, the forms model already holds it.
  if (row >= box_.ListCount()) return {};
  // The tooltip is the whole text, for an entry wider than the screen.
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
  return ToQString(box_.List(static_cast<int16_t>(row)));
}

Qt::ItemFlags ComboListModel::flags(const QModelIndex& index) const {
  // The heading is shown, never picked.
  if (!index.isValid() || (offered_ > 0 && index.row() == rows_)) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int ComboListModel::OfferedIndex(int row) const {
  return row > rows_ && row < rows_ + offered_ ? row - rows_ - 1 : -1;
}

void ComboListModel::Apply(const forms::ComboBox::ListChange& change) {
  using Kind = forms::ComboBox::ListChange::Kind;
  switch (change.kind) {
    case Kind::Inserted:
      beginInsertRows(QModelIndex(), change.index, change.index);
      ++rows_;
      endInsertRows();
      break;
    case Kind::Removed:
      beginRemoveRows(QModelIndex(), change.index, change.index);
      --rows_;
      endRemoveRows();
      break;
    case Kind::Cleared:
    case Kind::OfferedChanged:
      beginResetModel();
      rows_ = box_.ListCount();
      offered_ = OfferedRows();
      endResetModel();
      break;
  }
}

int ComboListModel::OfferedRows() const {
  const size_t room = static_cast<size_t>(forms::ComboBox::kMaxListCount);
  const size_t count = std::min(box_.Offered().size(), room);
  return count == 0 ? 0 : static_cast<int>(count) + 1;
}

QVariant ComboListModel::OfferedData(int row, int role) const {
  if (row >= offered_) return {};
  const bool heading = row == 0;
  // The heading as a disabled entry, the files as the placeholder text of a box: both quieter
  // than the history, the files still easy to read.
  if (role == Qt::ForegroundRole) {
    const QPalette palette = QGuiApplication::palette();
    return QBrush(heading ? palette.color(QPalette::Disabled, QPalette::Text)
                          : palette.color(QPalette::Active, QPalette::PlaceholderText));
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
  if (heading) return QString::fromUtf16(kOfferedHeading);
  const std::vector<std::u16string>& offered = box_.Offered();
  const auto at = static_cast<size_t>(row - 1);
  return at < offered.size() ? QVariant(ToQString(offered[at])) : QVariant();
}

}  // namespace velmora::platform::qt
