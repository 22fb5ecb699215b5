// Tells, once things have settled, that something in a tree of widgets may have been
// edited: text typed, a choice made in a box or a list, a button clicked, rows added
// or removed. The owner then asks whatever it wants to know, once for a burst of edits.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace kelvor::ui {

class EditWatch final : public QObject {
  Q_OBJECT

 public:
  // Watches the widgets below root as they are now; lives as long as root.
  EditWatch(QWidget* root, std::function<void()> settled);

  // As if an edit had happened (after a save, for instance).
  void Poke() { timer_.start(); }

 private:
  QTimer timer_;
  std::function<void()> settled_;
};

}  // namespace kelvor::ui
