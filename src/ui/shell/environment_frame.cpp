#include "ui/shell/environment_frame.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QTimer>

#include "ui/common/artwork.h"
#include "ui/pages/edit_watch.h"
#include "ui/pages/field_help.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

CEnvironmentFrame::CEnvironmentFrame(std::unique_ptr<CEnvironmentDoc> document, const QString& title,
                                     UserDialogs& dialogs, QWidget* parent)
    : QMdiSubWindow(parent), document_(std::move(document)), dialogs_(dialogs) {
  setObjectName(QStringLiteral("environmentFrame"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(ApplicationIcon());
  view_ = new CEnvironmentFormView(*document_, dialogs, this);
  setWidget(view_);
  SetTitle(title);
  ApplyFieldHelp(view_);
  AddPageKeys();
  // The title's "*" shows whether the pages differ from what was last loaded or saved.
  auto* edits = new EditWatch(view_->TabCtrl(), [this] {
    const bool modified = view_->IsModified();
    if (modified == isWindowModified()) return;
    setWindowModified(modified);
    emit ModifiedChanged();
  });
  connect(view_, &CEnvironmentFormView::Saved, edits, &EditWatch::Poke);
  connect(view_, &CEnvironmentFormView::RunFinished, this, [this] {
    if (!closeAfterRun_) return;
    closeAfterRun_ = false;
    // Once the command that ran has returned.
    QTimer::singleShot(0, this, &QWidget::close);
  });
}

// The view refers to the document: it goes first.
CEnvironmentFrame::~CEnvironmentFrame() { delete view_; }

void CEnvironmentFrame::SetTitle(const QString& title) {
  title_ = title;
  // "[*]" is where Qt shows "*" while the window is modified; a name's own "[*]" is
  // doubled to show as it is.
  setWindowTitle(QString(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) + QStringLiteral("[*]"));
  view_->SetProposedFileName(title);
}

void CEnvironmentFrame::AddPageKeys() {
  // Wherever the focus is in this window, even in an editor that takes Tab itself. The
  // window's keys come before those of the area of windows, which would switch windows.
  const struct {
    QKeySequence key;
    int step;
  } keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
              {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
              {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
              {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(k.key, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, step = k.step] {
      CEnvironmentTabCtrl* tabs = view_->TabCtrl();
      tabs->SetCurrent((tabs->Current() + step + CEnvironmentTabCtrl::kPageCount) % CEnvironmentTabCtrl::kPageCount);
    });
  }
}

void CEnvironmentFrame::closeEvent(QCloseEvent* event) {
  // The run below this call uses the document and the view: it is asked to stop, and
  // the window closes after it.
  if (view_->IsRunning()) {
    if (view_->Stop()) closeAfterRun_ = true;
    event->ignore();
    return;
  }
  // What an edit field holds but its page has not stored is not in the pages yet.
  if (!view_->ResolveUnstoredEdits()) {
    event->ignore();
    return;
  }
  if (view_->IsModified()) {
    switch (dialogs_.AskSaveChanges(this, title_)) {
      case SaveChoice::Save:
        if (!view_->SaveEnvironment()) {
          event->ignore();
          return;
        }
        break;
      case SaveChoice::Discard:
        break;
      case SaveChoice::Cancel:
        event->ignore();
        return;
    }
  }
  QMdiSubWindow::closeEvent(event);
}

}  // namespace kelvor::ui
