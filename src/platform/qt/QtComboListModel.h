// A combo box's entries as the Qt item model of its widget, read from the forms model as they
// are shown: a change of the list reaches the widget as one row inserted or removed, and no entry
// is copied, so that filling a list of n entries costs O(n). Below the list's rows, when the
// model offers entries apart (the desktop's recent files): a heading row, then those entries in
// a quieter colour.
#pragma once

#include <QAbstractListModel>

#include "platform/forms/forms.h"

namespace velmora::platform::qt {

class ComboListModel : public QAbstractListModel {
 public:
  ComboListModel(const forms::ComboBox& box, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The offered entry a row shows; -1 for a row of the list or the heading.
  int OfferedIndex(int row) const;

  // The forms model made the change; the rows follow it.
  void Apply(const forms::ComboBox::ListChange& change);

 private:
  int OfferedRows() const;
  QVariant OfferedData(int row, int role) const;

  const forms::ComboBox& box_;
  int rows_;
  int offered_;  // rows below the list: the heading and the offered entries, or none
};

}  // namespace velmora::platform::qt
