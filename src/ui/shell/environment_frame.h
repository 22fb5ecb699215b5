// One environment window inside the main frame: it owns its document and shows it in
// a CEnvironmentFormView. Its title shows "*" while the pages differ from the file;
// Ctrl+Tab and Ctrl+PgDn (with Shift, Ctrl+PgUp) go through the pages. Closing it asks
// about unsaved changes first; closing it while its simulation runs asks whether to
// stop the run, and the window closes once the run has returned.
#pragma once

#include <QMdiSubWindow>
#include <memory>

#include "document/environment_doc.h"
#include "ui/shell/environment_form_view.h"

namespace kelvor::ui {

class UserDialogs;

class CEnvironmentFrame final : public QMdiSubWindow {
  Q_OBJECT

 public:
  CEnvironmentFrame(std::unique_ptr<CEnvironmentDoc> document, const QString& title, UserDialogs& dialogs,
                    QWidget* parent = nullptr);
  ~CEnvironmentFrame() override;

  CEnvironmentDoc& Document() { return *document_; }
  CEnvironmentFormView* View() { return view_; }
  // The document's name as shown (a file name, or "Environment1" for a new one).
  const QString& Title() const { return title_; }
  void SetTitle(const QString& title);

 signals:
  // The "*" of the title came or went.
  void ModifiedChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddPageKeys();

  std::unique_ptr<CEnvironmentDoc> document_;
  CEnvironmentFormView* view_;
  UserDialogs& dialogs_;
  QString title_;
  bool closeAfterRun_ = false;
};

}  // namespace kelvor::ui
