/*
 * Hosts the environment's tab pages above a run panel and ties both to one CEnvironmentDoc.
 * OnInitialUpdate fills the pages, then records the loaded Environment in savedPages_ and a
 * snapshot of what the pages show. GatheredEnvironment builds an Environment from the pages on top
 * of savedPages_, and IsModified compares that result with savedPages_. Saving first settles any
 * pending edits on the pages, then gathers into document_.environment, writes the file, and takes
 * a new baseline. The view also imports and exports fitness cases as CSV and sends compile errors
 * to the page that holds the failing text.
 */
#include "ui/shell/environment_form_view.h"

#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include "core/file_io.h"
#include "document/cases_csv.h"
#include "document/environment_file.h"
#include "ui/pages/compile_place.h"
#include "ui/pages/page_labels.h"
#include "ui/common/page_text.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

// Lays out the tab control above the run panel. The panel gets stretch 1, so it takes any extra
// height, and the view itself is passed to it. The panel's run and status signals are forwarded as
// this view's own.
CEnvironmentFormView::CEnvironmentFormView(CEnvironmentDoc& document, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), document_(document), dialogs_(dialogs) {
  setObjectName(QStringLiteral("environmentFormView"));
  tabCtrl_ = new CEnvironmentTabCtrl(dialogs, this);
  run_ = new CRunPanel(document_, dialogs_, *this, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(tabCtrl_, 0);
  layout->addWidget(run_, 1);
  // The name offered by the save dialogs while the document has no file path.
  proposedFileName_ = QStringLiteral("Environment1");
  connect(tabCtrl_->targets, &CTargetsPage::ImportCsvClicked, this, &CEnvironmentFormView::ImportCasesCsv);
  connect(tabCtrl_->targets, &CTargetsPage::ExportCsvClicked, this, &CEnvironmentFormView::ExportCasesCsv);
  connect(run_, &CRunPanel::RunStarted, this, &CEnvironmentFormView::RunStarted);
  connect(run_, &CRunPanel::RunFinished, this, &CEnvironmentFormView::RunFinished);
  connect(run_, &CRunPanel::StatusMessage, this, &CEnvironmentFormView::StatusMessage);
}

CEnvironmentFormView::~CEnvironmentFormView() = default;

void CEnvironmentFormView::LoadEnvironmentIntoPages() { tabCtrl_->Load(document_.environment); }

void CEnvironmentFormView::NotePagesShown() { tabCtrl_->NoteShown(); }

// The pages gather onto the Environment last loaded or saved: a field takes what its
// control holds only when the user changed that control, so that whatever a file holds
// and no page can show (a strategy code, a percentage between two slider positions, a
// NaN's bits, each case's own types) is written back as it was read.
std::optional<Environment> CEnvironmentFormView::GatheredEnvironment(QString* problem, QWidget** control) const {
  // Starts from savedPages_, so fields that no page changed keep their stored values and bits.
  Environment env = savedPages_;
  PageGather take;
  tabCtrl_->Gather(env, take);
  if (take.Failed()) {
    if (problem != nullptr) *problem = take.Problem();
    if (control != nullptr) *control = take.Control();
    return std::nullopt;
  }
  return env;
}

// Returns null when no panel is running or the running panel's parent is not a form view.
CEnvironmentFormView* CEnvironmentFormView::RunningView() {
  CRunPanel* panel = CRunPanel::Running();
  return panel == nullptr ? nullptr : qobject_cast<CEnvironmentFormView*>(panel->parentWidget());
}

// The order matters: the pages are filled, then savedPages_ takes the document's Environment, then
// the snapshot is taken, so a fresh view is not modified. A document without a file path gets the
// targets page's new layout instead of a load.
void CEnvironmentFormView::OnInitialUpdate() {
  run_->HideHonorRollButtons();
  tabCtrl_->SetCurrent(0);
  if (document_.hasFilePath) {
    LoadEnvironmentIntoPages();
  } else {
    tabCtrl_->targets->LoadNew();
  }
  savedPages_ = document_.environment;
  NotePagesShown();
}

// A gather that fails counts as modified, so text that cannot be stored is never lost silently.
bool CEnvironmentFormView::IsModified() const {
  const std::optional<Environment> pages = GatheredEnvironment();
  return !pages || !SameContent(*pages, savedPages_);
}

// Switches to the tab that contains the control before focusing it; a null control does nothing.
void CEnvironmentFormView::ShowControl(QWidget* control) {
  if (control == nullptr) return;
  for (int i = 0; i < tabCtrl_->count(); ++i) {
    if (tabCtrl_->widget(i)->isAncestorOf(control)) tabCtrl_->SetCurrent(i);
  }
  control->setFocus(Qt::OtherFocusReason);
}

// On failure the document keeps its previous Environment, and the user is shown the problem and
// its control.
bool CEnvironmentFormView::GatherEnvironment() {
  QString problem;
  QWidget* control = nullptr;
  std::optional<Environment> pages = GatheredEnvironment(&problem, &control);
  if (!pages) {
    dialogs_.ShowMessage(this, problem);
    ShowControl(control);
    return false;
  }
  document_.environment = std::move(*pages);
  return true;
}

// Goes through the targets, attributes and user-functions pages in that order. For each page whose
// question is not empty, the user chooses to store, discard or cancel. It returns false on cancel
// or when a store leaves the question open.
bool CEnvironmentFormView::ResolveUnstoredEdits() {
  struct Page {
    QWidget* page;
    std::function<QString()> question;
    std::function<void()> store;
    std::function<void()> discard;
  };
  CTargetsPage* targets = tabCtrl_->targets;
  CAttributesPage* attributes = tabCtrl_->attributes;
  CUserFunctionsPage* functions = tabCtrl_->userFunctions;
  const Page pages[] = {
      {targets, [targets] { return targets->UnstoredQuestion(); }, [targets] { targets->OnAddTarget(); },
       [targets] { targets->DiscardEdits(); }},
      {attributes, [attributes] { return attributes->UnstoredQuestion(); },
       [attributes] { attributes->OnAddAttribute(); }, [attributes] { attributes->DiscardEdits(); }},
      {functions, [functions] { return functions->UnstoredQuestion(); }, [functions] { functions->OnStore(); },
       [functions] { functions->DiscardEdits(); }},
  };
  for (const Page& page : pages) {
    const QString question = page.question();
    if (question.isEmpty()) continue;
    // The question is about what the page shows.
    tabCtrl_->setCurrentWidget(page.page);
    switch (dialogs_.AskStoreChanges(this, question)) {
      case SaveChoice::Save:
        page.store();
        // A store that was refused has said why; the command does not go on.
        if (!page.question().isEmpty()) return false;
        break;
      case SaveChoice::Discard:
        page.discard();
        break;
      case SaveChoice::Cancel:
        return false;
    }
  }
  return true;
}

bool CEnvironmentFormView::ImportCasesCsv() {
  const QString path = dialogs_.ChooseOpenFile(this, tr("CSV Files (*.csv);;All Files (*)"));
  return !path.isEmpty() && ImportCasesCsvFile(path);
}

// Reads and parses the file, then checks the argument count against the page when the page has
// cases. For example, a page with 4 cases of 2 arguments refuses a CSV with 3 arguments. Existing
// cases are replaced only after the user says yes.
bool CEnvironmentFormView::ImportCasesCsvFile(const QString& path) {
  CTargetsPage& page = *tabCtrl_->targets;
  const QString name = QFileInfo(path).fileName();
  std::string bytes;
  std::string error;
  if (!ReadFileBytes(QFile::encodeName(path).toStdString(), bytes, error)) {
    dialogs_.ShowMessage(this, tr("Could not read %1: %2").arg(name, QString::fromLocal8Bit(error)));
    return false;
  }
  const std::optional<CsvCases> cases = ReadCasesCsv(bytes, error);
  if (!cases) {
    dialogs_.ShowMessage(this, tr("Cannot import %1: %2").arg(name, FromBytes(error)));
    return false;
  }
  const int rows = page.CaseCount();
  if (rows > 0 && cases->argumentCount != page.ArgumentCount()) {
    dialogs_.ShowMessage(this, tr("Cannot import %1: its fitness cases have %2 arguments and the "
                                  "page's have %3; the number of arguments changes only while there "
                                  "are no fitness cases.")
                                   .arg(name)
                                   .arg(cases->argumentCount)
                                   .arg(page.ArgumentCount()));
    return false;
  }
  if (rows > 0 && !dialogs_.AskYesNo(this,
                                     tr("Replace the %1 fitness cases with the %2 of %3?")
                                         .arg(rows)
                                         .arg(cases->rows.size())
                                         .arg(name),
                                     true)) {
    return false;
  }
  page.ShowImportedCases(*cases);
  emit StatusMessage(tr("%1 fitness cases imported from %2").arg(cases->rows.size()).arg(name));
  return true;
}

bool CEnvironmentFormView::ExportCasesCsv() {
  // Offers the current file's name without its last extension: "a.b.kvx" gives "a.b".
  const QString proposed = document_.hasFilePath
                               ? QFileInfo(QFile::decodeName(document_.filePath.c_str())).completeBaseName()
                               : proposedFileName_;
  const QString path = dialogs_.ChooseSaveFile(this, tr("CSV Files (*.csv)"), proposed, QStringLiteral("csv"));
  return !path.isEmpty() && ExportCasesCsvFile(path);
}

bool CEnvironmentFormView::ExportCasesCsvFile(const QString& path) {
  QString problem;
  QWidget* control = nullptr;
  // Gathers from the pages rather than the document, so unsaved page edits are exported too;
  // nothing is written if the gather fails.
  const std::optional<Environment> pages = GatheredEnvironment(&problem, &control);
  if (!pages) {
    ShowControl(control);
    dialogs_.ShowMessage(this, problem);
    return false;
  }
  std::string error;
  if (!SaveFileReplacing(QFile::encodeName(path).toStdString(), WriteCasesCsv(*pages), error)) {
    dialogs_.ShowMessage(this, QString::fromLocal8Bit(error));
    return false;
  }
  return true;
}

// Saves to document_.filePath when the document has one, and otherwise asks for a path. After
// writing, it takes a new baseline so IsModified becomes false, tells the run panel, and emits
// Saved.
bool CEnvironmentFormView::WriteDocument() {
  // With a known file the Environment goes there; otherwise the user chooses one.
  std::string path = document_.filePath;
  if (!document_.hasFilePath) {
    const QString chosen = dialogs_.ChooseSaveFile(this, tr("Kelvor Files (*.kvx)"), proposedFileName_,
                                                   QStringLiteral("kvx"));
    // An empty path means the dialog was cancelled; nothing is written and the baseline stays.
    if (chosen.isEmpty()) return false;
    path = QFile::encodeName(chosen).toStdString();
  }
  std::string error;
  if (!document_.SaveToFile(path, error)) {
    // An empty error text falls back to a generic message that names the path.
    dialogs_.ShowMessage(this, error.empty() ? tr("Could not write to file ") + QFile::decodeName(path.c_str())
                                             : QString::fromLocal8Bit(error));
    return false;
  }
  savedPages_ = document_.environment;
  NotePagesShown();
  run_->FileSaved();
  emit Saved(QFile::decodeName(path.c_str()));
  return true;
}

// The order matters: pending page edits are settled before the gather, and the gather must succeed
// before anything is written.
bool CEnvironmentFormView::SaveEnvironment() {
  // The running simulation reads the Environment that a gather would replace.
  if (IsRunning()) return false;
  if (!ResolveUnstoredEdits()) return false;
  if (!GatherEnvironment()) return false;
  return WriteDocument();
}

bool CEnvironmentFormView::SaveEnvironmentAs() {
  if (IsRunning()) return false;
  if (!ResolveUnstoredEdits()) return false;
  if (!GatherEnvironment()) return false;
  const bool hadFilePath = document_.hasFilePath;
  const std::string oldPath = document_.filePath;
  // Clearing hasFilePath makes WriteDocument ask for a path. Both fields are restored when the
  // write fails or is cancelled, so the view keeps its previous file.
  document_.hasFilePath = false;
  if (WriteDocument()) return true;
  document_.hasFilePath = hadFilePath;
  document_.filePath = oldPath;
  return false;
}

// Switches to the page that holds the failing text before asking that page to show the error.
void CEnvironmentFormView::ShowCompileError(const TextCompileError& error) {
  const CompileFailure& failure = error.failure;
  switch (error.text) {
    case EnvironmentText::BaseProgram:
      tabCtrl_->setCurrentWidget(tabCtrl_->baseProgram);
      tabCtrl_->baseProgram->ShowCompileError(failure);
      break;
    case EnvironmentText::UserFunction:
      tabCtrl_->setCurrentWidget(tabCtrl_->userFunctions);
      tabCtrl_->userFunctions->ShowCompileError(error.functionIndex, failure);
      break;
    case EnvironmentText::RawFitnessFormula:
    case EnvironmentText::StandardizedFitnessFormula:
      tabCtrl_->setCurrentWidget(tabCtrl_->fitness);
      tabCtrl_->fitness->ShowCompileError(error.text == EnvironmentText::RawFitnessFormula, FromBytes(TextName(error)),
                                          failure);
      break;
  }
}

}  // namespace kelvor::ui
