// A combo box's binding: the model's list as the widget's item model (linear to fill), the text,
// picks and drops; for long histories a drop-down as wide as its entries with tooltips, the
// entries that contain the typed text in a popup, and Shift+Delete to take an entry out.
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAccessible>
#include <QComboBox>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "platform/qt/QtBinding.h"
#include "platform/qt/QtComboAccessible.h"
#include "platform/qt/QtComboListModel.h"
#include "platform/qt/QtMatches.h"
#include "platform/qt/QtPopupKeys.h"

namespace velmora::platform::qt {

namespace {

// How many of the matches the popup's width is measured over: enough for what shows at once and
// a good way down, while a keystroke in a history of 32,767 entries stays quick.
constexpr int kMatchesMeasured = 500;

// A combo box that takes dropped local files when its model allows drops. The edit part never
// takes drops itself, so that a drop on the text lands here as a file list.
class ModelComboBox : public QComboBox {
 public:
  std::function<bool()> dropAllowed;
  std::function<void(std::vector<std::u16string>)> filesDropped;

  // The drop-down is as wide as its longest entry, up to the width of the screen, so that long
  // paths that differ in the middle show whole.
  void showPopup() override {
    QAbstractItemView* list = view();
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int row = 0; row < count(); ++row) {
      widest = std::max(widest, metrics.horizontalAdvance(itemText(row)));
    }
    widest += 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() +
              metrics.averageCharWidth() * 2;
    if (const QScreen* where = screen()) {
      widest = std::min(widest, where->availableGeometry().width());
    }
    list->setMinimumWidth(std::max(widest, width()));
    QComboBox::showPopup();
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { Offer(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { Offer(event); }
  void dropEvent(QDropEvent* event) override {
    std::vector<std::u16string> files = LocalFiles(event->mimeData());
    if (files.empty() || !dropAllowed || !dropAllowed()) {
      event->ignore();
      return;
    }
    // Copy, never move: the source must not remove the files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (filesDropped) filesDropped(std::move(files));
  }

 private:
  void Offer(QDropEvent* event) {
    if (dropAllowed && dropAllowed() && !LocalFiles(event->mimeData()).empty()) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    } else {
      event->ignore();
    }
  }
};

class ComboBoxBinding : public FormView::Binding {
 public:
  ComboBoxBinding(forms::ComboBox& box, ModelComboBox* widget, double tpp)
      : Binding(box, widget, tpp), box_(box), widget_(widget) {
    if (box_.Editable()) {
      edit_ = new ModelLineEdit;
      widget_->setLineEdit(edit_);
      // When editing ends (Enter, the focus leaving) Qt makes the entry that equals the text
      // the current one, which the model's list index does not follow (a typed text is no
      // pick) and the view then had to undo: two changes of the box on the way from Enter to
      // OK. Without Qt's reaction there is nothing to undo.
      QObject::disconnect(edit_, &QLineEdit::editingFinished, widget_, nullptr);
      // The list is the model's: Enter adds nothing, and no inline completion changes the text.
      widget_->setInsertPolicy(QComboBox::NoInsert);
      widget_->setDuplicatesEnabled(true);
      widget_->setCompleter(nullptr);
      edit_->setAcceptDrops(false);
      QObject::connect(edit_, &QLineEdit::textEdited, widget_, [this](const QString& text) {
        Feed([&] {
          FeedEdit(*edit_, box_.Text(), text, [this](std::u16string t) { box_.UserType(t); });
        });
        OfferMatches();
      });
    }
    // The place is the model's: no size hint is needed, so none measures every entry (a list of
    // thousands of programs would be measured before the first paint).
    widget_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    widget_->setMinimumContentsLength(1);
    list_ = new ComboListModel(box_, widget_);
    widget_->setModel(list_);
    removeKeys_ = std::make_unique<RemoveKeyFilter>(*this);
    widget_->view()->installEventFilter(removeKeys_.get());
    KeepPopupKeysInPopup(widget_->view());
    if (edit_) MakeMatchesPopup();
    // A file's entry shows its name first in the drop-down; the box keeps the whole path.
    if (box_.ListHoldsFiles()) {
      widget_->view()->setItemDelegate(new EntryDelegate(nullptr, true, widget_->view()));
    }
    box_.SetListListener(
        [this](const forms::ComboBox::ListChange& change) { ListChanged(change); });
    QObject::connect(widget_, &QComboBox::activated, widget_, [this](int index) {
      // Qt also "activates" the entry that matches the text when editing ends; that is no pick.
      if (edit_ && edit_->finishing()) {
        Sync();
        return;
      }
      Pick(index);
    });
    // A screen reader finds the current entry selected in the list while it is closed, too.
    QObject::connect(widget_, &QComboBox::currentIndexChanged, widget_, [this](int index) {
      if (QItemSelectionModel* selection = widget_->view()->selectionModel()) {
        selection->setCurrentIndex(list_->index(index, 0), QItemSelectionModel::ClearAndSelect);
      }
    });
    widget_->dropAllowed = [this] { return box_.OLEDropAllowed(); };
    widget_->filesDropped = [this](std::vector<std::u16string> files) {
      Feed([&] {
        forms::DataObject data = forms::DataObject::FromFiles(std::move(files));
        box_.UserDrop(data);
      });
    };
  }

 protected:
  void SyncWidget() override {
    const QString before = edit_ ? edit_->text() : QString();
    const int cursor = edit_ ? edit_->cursorPosition() : 0;
    SyncSelection(before, cursor);
    widget_->setAcceptDrops(box_.OLEDropAllowed());
    widget_->setGeometry(PixelRect());
  }

  // The focus is in the edit part while the user types: it is named as the box.
  void SyncAccessible() override {
    Binding::SyncAccessible();
    if (edit_) SyncAccessibleText(edit_);
  }

  void DetachFromModel() override {
    Binding::DetachFromModel();
    box_.SetListListener({});
  }

 private:
  // Keys of the open drop-down and of the matches' popup: Shift+Delete takes the highlighted
  // entry out; in the matches' popup Enter picks the highlighted entry, or with none, goes on.
  class RemoveKeyFilter : public QObject {
   public:
    explicit RemoveKeyFilter(ComboBoxBinding& binding) : binding_(binding) {}

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::KeyPress) return false;
      const auto* key = static_cast<QKeyEvent*>(event);
      return binding_.PopupKey(static_cast<QAbstractItemView*>(watched), *key);
    }

   private:
    ComboBoxBinding& binding_;
  };

  // The entries that contain the typed text, width, kana and case folded, in the history's
  // order; the filter decides, the completer only shows them.
  void MakeMatchesPopup() {
    filter_ = new MatchesFilter(widget_);
    matches_ = new QCompleter(filter_, widget_);
    matches_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    matches_->setModelSorting(QCompleter::UnsortedModel);
    matches_->setMaxVisibleItems(12);
    // Not the edit's own completer: choosing an entry must reach the model as a pick, and
    // moving through the entries must leave the text alone.
    matches_->setWidget(edit_);
    QObject::connect(matches_, qOverload<const QModelIndex&>(&QCompleter::activated), widget_,
                     [this](const QModelIndex& index) { PickMatch(index); });
  }

  // The filter takes the list, and the popup its delegate and keys, on the first offer, not
  // with the dialog: taking the list maps every entry through the filter, which for each
  // editable box delayed the first paint (the more so, the longer its history).
  void PreparePopup() {
    if (popupPrepared_) return;
    popupPrepared_ = true;
    filter_->setSourceModel(list_);
    QAbstractItemView* popup = matches_->popup();
    popup->setItemDelegate(new EntryDelegate(filter_, box_.ListHoldsFiles(), popup));
    popup->installEventFilter(removeKeys_.get());
    KeepPopupKeysInPopup(popup);
  }

  void OfferMatches() {
    if (!matches_) return;
    PreparePopup();
    const QString text = edit_->text();
    if (text.isEmpty() || list_->rowCount() == 0) {
      matches_->popup()->hide();
      return;
    }
    filter_->SetTyped(text);
    const int count = matches_->completionCount();
    QAbstractItemModel* shown = matches_->completionModel();
    // Nothing to offer, or only the text as it stands: no popup, so that Enter presses OK.
    int other = 0;  // the first match that is not the text
    while (other < count && shown->index(other, 0).data().toString() == text) ++other;
    if (other == count) {
      matches_->popup()->hide();
      return;
    }
    // As wide as the widest match (of those near the top), like the drop-down.
    const QFontMetrics metrics(matches_->popup()->font());
    int widest = 0;
    for (int row = 0; row < std::min(count, kMatchesMeasured); ++row) {
      widest = std::max(widest, metrics.horizontalAdvance(shown->index(row, 0).data().toString()));
    }
    widest += 2 * matches_->popup()->frameWidth() +
              matches_->popup()->verticalScrollBar()->sizeHint().width() +
              metrics.averageCharWidth() * 2;
    if (const QScreen* where = edit_->screen()) {
      widest = std::min(widest, where->availableGeometry().width());
    }
    QRect under = edit_->rect();
    under.setWidth(std::max(widest, widget_->width()));
    matches_->complete(under);
    // Offered anew, nothing highlighted (the unfiltered popup would highlight its first row):
    // Enter picks only what the user chose.
    matches_->popup()->setCurrentIndex(QModelIndex());
  }

  // The row of the history that an entry of the matches' popup shows (through the completer's
  // model and the filter).
  int SourceRow(QModelIndex index) const {
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model())) {
      index = proxy->mapToSource(index);
    }
    return index.row();
  }

  // A row of the list is picked; an offered one is taken as typed.
  void Pick(int row) {
    if (row >= 0 && row < box_.ListCount()) {
      Feed([&] { box_.UserPick(static_cast<int16_t>(row)); });
    } else if (const int offered = list_->OfferedIndex(row); offered >= 0) {
      Feed([&] { box_.UserPickOffered(static_cast<size_t>(offered)); });
    }
  }

  void PickMatch(const QModelIndex& index) {
    const int row = SourceRow(index);
    if (row < 0 || (row >= box_.ListCount() && list_->OfferedIndex(row) < 0)) return;
    matches_->popup()->hide();
    Pick(row);
  }

  bool PopupKey(QAbstractItemView* list, const QKeyEvent& key) {
    const QModelIndex current = list->currentIndex();
    const bool matchesPopup = matches_ && popupPrepared_ && list == matches_->popup();
    if (key.key() == Qt::Key_Delete && key.modifiers() == Qt::ShiftModifier) {
      if (!current.isValid()) return true;
      const int row = matchesPopup ? SourceRow(current) : current.row();
      if (row < 0 || row >= box_.ListCount()) return true;
      Feed([&] { box_.UserRemove(static_cast<int16_t>(row)); });
      if (matchesPopup) OfferMatches();
      return true;
    }
    if (!matchesPopup || (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)) return false;
    if (current.isValid()) {
      PickMatch(current);
      return true;
    }
    matches_->popup()->hide();  // none chosen: the key goes on to the dialog, as without it
    LetPopupKeyThrough();
    QKeyEvent onward(key.type(), key.key(), key.modifiers(), key.text());
    QCoreApplication::sendEvent(edit_, &onward);
    return true;
  }

  // One entry in or out (or all out), mirrored at once, also while the user is working in the
  // box: the rows must match the model's indexes. Qt makes the first entry of an empty list the
  // current one; the selection and the text stay the model's.
  void ListChanged(const forms::ComboBox::ListChange& change) {
    const QString before = edit_ ? edit_->text() : QString();
    const int cursor = edit_ ? edit_->cursorPosition() : 0;
    Quietly([&] {
      list_->Apply(change);
      if (!Feeding()) SyncSelection(before, cursor);
    });
  }

  void SyncSelection(const QString& before, int cursor) {
    if (widget_->currentIndex() != box_.ListIndex()) widget_->setCurrentIndex(box_.ListIndex());
    if (edit_) SetEditText(*edit_, ToQString(box_.Text()), before, cursor);
  }

  forms::ComboBox& box_;
  ModelComboBox* widget_;
  ModelLineEdit* edit_ = nullptr;
  ComboListModel* list_ = nullptr;   // the widget's
  QCompleter* matches_ = nullptr;    // the widget's; editable boxes only
  bool popupPrepared_ = false;       // filter_ has the list, matches_'s popup its delegate
  MatchesFilter* filter_ = nullptr;  // the widget's; what matches_ shows
  std::unique_ptr<RemoveKeyFilter> removeKeys_;
};

}  // namespace

std::unique_ptr<FormView::Binding> MakeComboBoxBinding(forms::ComboBox& box, double tpp) {
  return std::make_unique<ComboBoxBinding>(box, new ModelComboBox, tpp);
}

QAccessibleInterface* ComboBoxAccessibleFor(QObject* object) {
  auto* box = dynamic_cast<ModelComboBox*>(object);
  return box ? NewComboBoxAccessible(box) : nullptr;
}

}  // namespace velmora::platform::qt
