/*
 * Debounces edits across a tree of widgets. The constructor connects each editing signal it
 * recognises on root's current descendants to Poke. Poke restarts one single-shot timer, so
 * settled runs once, kSettleMs after the last poke of a burst. Widgets added under root after
 * construction are not watched.
 */
#include "ui/pages/edit_watch.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace kelvor::ui {

namespace {

// Long enough to take a burst of signals (a file loaded into the pages, a paste) as one.
constexpr int kSettleMs = 100;

}  // namespace

EditWatch::EditWatch(QWidget* root, std::function<void()> settled) : QObject(root), settled_(std::move(settled)) {
  timer_.setSingleShot(true);
  timer_.setInterval(kSettleMs);
  // start() on a running single-shot timer restarts it, so pokes less than kSettleMs apart keep
  // pushing the call back until they stop.
  connect(&timer_, &QTimer::timeout, this, [this] { settled_(); });
  // findChildren searches recursively, so controls nested in inner panels count too. The else-if
  // chain connects each widget by the first type it matches.
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      connect(edit, &QLineEdit::textChanged, this, &EditWatch::Poke);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
      connect(text, &QPlainTextEdit::textChanged, this, &EditWatch::Poke);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      connect(combo, &QComboBox::currentTextChanged, this, &EditWatch::Poke);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      // A button may change what a page holds without any field changing (Store).
      connect(button, &QAbstractButton::clicked, this, &EditWatch::Poke);
      // A click on a checkable button emits both toggled and clicked; the timer folds the two into
      // one settled call.
      connect(button, &QAbstractButton::toggled, this, &EditWatch::Poke);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget); slider != nullptr && !qobject_cast<QScrollBar*>(widget)) {
      connect(slider, &QAbstractSlider::valueChanged, this, &EditWatch::Poke);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
      const QAbstractItemModel* model = view->model();
      connect(model, &QAbstractItemModel::dataChanged, this, &EditWatch::Poke);
      connect(model, &QAbstractItemModel::rowsInserted, this, &EditWatch::Poke);
      connect(model, &QAbstractItemModel::rowsRemoved, this, &EditWatch::Poke);
      connect(model, &QAbstractItemModel::rowsMoved, this, &EditWatch::Poke);
      connect(model, &QAbstractItemModel::columnsInserted, this, &EditWatch::Poke);
      connect(model, &QAbstractItemModel::columnsRemoved, this, &EditWatch::Poke);
      connect(model, &QAbstractItemModel::modelReset, this, &EditWatch::Poke);
      connect(model, &QAbstractItemModel::layoutChanged, this, &EditWatch::Poke);
    }
  }
}

}  // namespace kelvor::ui
