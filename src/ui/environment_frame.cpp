#include "ui/environment_frame.h"

#include <QCloseEvent>
#include <QTimer>

#include "ui/artwork.h"
#include "ui/user_dialogs.h"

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
  setWindowTitle(title);
  view_->SetProposedFileName(title);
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
