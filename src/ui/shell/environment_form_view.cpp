#include "ui/shell/environment_form_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "core/file_io.h"
#include "document/cases_csv.h"
#include "document/environment_file.h"
#include "document/run_limits.h"
#include "engine/random.h"
#include "engine/simulation.h"
#include "ui/pages/compile_place.h"
#include "ui/viewer/individual_view_dialog.h"
#include "ui/pages/page_labels.h"
#include "ui/common/page_text.h"
#include "ui/run/run_message_pump.h"
#include "ui/run/run_statistics_display.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

namespace {

// Where the honor-roll buttons and the arrows lie on the statistics picture, in its
// pixels: over the "Honor Roll" panel at the bottom.
constexpr std::array<int, 5> kHonorRollX = {142, 224, 307, 389, 471};
constexpr int kHonorRollY = 266;
constexpr QSize kHonorRollSize{52, 57};
const QRect kPreviousRect{568, 275, 37, 32};
const QRect kNextRect{613, 275, 37, 32};

// A path as one word of a shell command line.
QString ShellWord(const QString& text) {
  static const QString kPlain = QStringLiteral(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@%");
  bool plain = !text.isEmpty();
  for (const QChar c : text) plain = plain && kPlain.contains(c);
  if (plain) return text;
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

CEnvironmentFormView* CEnvironmentFormView::running_ = nullptr;

CEnvironmentFormView::CEnvironmentFormView(CEnvironmentDoc& document, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), document_(document), dialogs_(dialogs) {
  setObjectName(QStringLiteral("environmentFormView"));
  tabCtrl_ = new CEnvironmentTabCtrl(dialogs, this);
  statistics_ = new CStatisticsArea(this);
  for (size_t k = 0; k < honorRoll_.size(); ++k) {
    auto* button = new CHonorRollButton(statistics_);
    button->setObjectName(QStringLiteral("honorRoll%1").arg(k + 1));
    statistics_->PlaceOverPicture(button, QRect(QPoint(kHonorRollX[k], kHonorRollY), kHonorRollSize));
    honorRoll_[k] = button;
  }
  previous_ = new QPushButton(QStringLiteral("<<"), statistics_);
  previous_->setObjectName(QStringLiteral("honorRollPrevious"));
  statistics_->PlaceOverPicture(previous_, kPreviousRect);
  next_ = new QPushButton(QStringLiteral(">>"), statistics_);
  next_->setObjectName(QStringLiteral("honorRollNext"));
  statistics_->PlaceOverPicture(next_, kNextRect);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(tabCtrl_, 0);
  layout->addWidget(statistics_, 1);
  proposedFileName_ = QStringLiteral("Environment1");
  pumpIntervalMs_ = CRunMessagePump::kDefaultIntervalMs;
  runMessages_ = std::make_unique<DialogMessageSink>(dialogs_, this);

  for (size_t k = 0; k < honorRoll_.size(); ++k) {
    connect(honorRoll_[k], &QAbstractButton::clicked, this,
            [this, k] { OpenHonorRollIndividual(static_cast<int>(k) + 1); });
  }
  connect(tabCtrl_->targets->importButton, &QPushButton::clicked, this, &CEnvironmentFormView::ImportCasesCsv);
  connect(tabCtrl_->targets->exportButton, &QPushButton::clicked, this, &CEnvironmentFormView::ExportCasesCsv);
  connect(previous_, &QPushButton::clicked, this, &CEnvironmentFormView::ShowPreviousHonorRollPage);
  connect(next_, &QPushButton::clicked, this, &CEnvironmentFormView::ShowNextHonorRollPage);

  // The replay command of the last run, for a shell.
  copyReplay_ = new QAction(QStringLiteral("Copy Replay Command"), statistics_);
  copyReplay_->setObjectName(QStringLiteral("actionCopyReplayCommand"));
  copyReplay_->setEnabled(false);
  connect(copyReplay_, &QAction::triggered, this, &CEnvironmentFormView::CopyReplayCommand);
  connect(this, &CEnvironmentFormView::RunStarted, copyReplay_, [this] { copyReplay_->setEnabled(true); });
  statistics_->addAction(copyReplay_);
  statistics_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The frame closes only after a run has returned, so a view is never destroyed while
// it runs; the guard keeps the application's run marker from pointing at a dead view.
CEnvironmentFormView::~CEnvironmentFormView() {
  if (running_ == this) running_ = nullptr;
}

void CEnvironmentFormView::OnInitialUpdate() {
  for (CHonorRollButton* button : honorRoll_) button->hide();
  previous_->hide();
  next_->hide();
  tabCtrl_->SetCurrent(0);
  if (document_.hasFilePath) {
    LoadEnvironmentIntoPages();
  } else {
    CTargetsPage* targets = tabCtrl_->targets;
    targets->RebuildColumns(1);
    const QSignalBlocker block(targets->argumentSlider);
    targets->argumentSlider->setRange(1, kMaxArguments);
    targets->argumentSlider->setValue(1);
    targets->argumentCountText->setText(QStringLiteral("1"));
    targets->argumentCount = 1;
  }
  savedPages_ = document_.environment;
  NotePagesShown();
}

namespace {

// Equal as files: NaN fields compare by their bits.
bool SameContent(const Environment& a, const Environment& b) { return WriteEnvironment(a) == WriteEnvironment(b); }

}  // namespace

bool CEnvironmentFormView::IsModified() const {
  const std::optional<Environment> pages = GatheredEnvironment();
  return !pages || !SameContent(*pages, savedPages_);
}

void CEnvironmentFormView::ShowControl(QWidget* control) {
  if (control == nullptr) return;
  for (int i = 0; i < tabCtrl_->count(); ++i) {
    if (tabCtrl_->widget(i)->isAncestorOf(control)) tabCtrl_->SetCurrent(i);
  }
  control->setFocus(Qt::OtherFocusReason);
}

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
  const QString path = dialogs_.ChooseOpenFile(this, QStringLiteral("CSV Files (*.csv);;All Files (*)"));
  return !path.isEmpty() && ImportCasesCsvFile(path);
}

bool CEnvironmentFormView::ImportCasesCsvFile(const QString& path) {
  CTargetsPage& page = *tabCtrl_->targets;
  const QString name = QFileInfo(path).fileName();
  std::string bytes;
  std::string error;
  if (!ReadFileBytes(QFile::encodeName(path).toStdString(), bytes, error)) {
    dialogs_.ShowMessage(this, QStringLiteral("Could not read %1: %2").arg(name, QString::fromLocal8Bit(error)));
    return false;
  }
  const std::optional<CsvCases> cases = ReadCasesCsv(bytes, error);
  if (!cases) {
    dialogs_.ShowMessage(this, QStringLiteral("Cannot import %1: %2").arg(name, FromBytes(error)));
    return false;
  }
  const int rows = page.list->RowCount();
  if (rows > 0 && cases->argumentCount != page.argumentCount) {
    dialogs_.ShowMessage(this, QStringLiteral("Cannot import %1: its fitness cases have %2 arguments and the "
                                              "page's have %3; the number of arguments changes only while there "
                                              "are no fitness cases.")
                                   .arg(name)
                                   .arg(cases->argumentCount)
                                   .arg(page.argumentCount));
    return false;
  }
  if (rows > 0 && !dialogs_.AskYesNo(this,
                                     QStringLiteral("Replace the %1 fitness cases with the %2 of %3?")
                                         .arg(rows)
                                         .arg(cases->rows.size())
                                         .arg(name),
                                     true)) {
    return false;
  }
  page.ShowImportedCases(*cases);
  emit StatusMessage(QStringLiteral("%1 fitness cases imported from %2").arg(cases->rows.size()).arg(name));
  return true;
}

bool CEnvironmentFormView::ExportCasesCsv() {
  const QString proposed = document_.hasFilePath
                               ? QFileInfo(QFile::decodeName(document_.filePath.c_str())).completeBaseName()
                               : proposedFileName_;
  const QString path = dialogs_.ChooseSaveFile(this, QStringLiteral("CSV Files (*.csv)"), proposed, QStringLiteral("csv"));
  return !path.isEmpty() && ExportCasesCsvFile(path);
}

bool CEnvironmentFormView::ExportCasesCsvFile(const QString& path) {
  QString problem;
  QWidget* control = nullptr;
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

bool CEnvironmentFormView::WriteDocument() {
  // With a known file the Environment goes there; otherwise the user chooses one.
  std::string path = document_.filePath;
  if (!document_.hasFilePath) {
    const QString chosen = dialogs_.ChooseSaveFile(this, QStringLiteral("Kelvor Files (*.kvx)"), proposedFileName_,
                                                   QStringLiteral("kvx"));
    if (chosen.isEmpty()) return false;
    path = QFile::encodeName(chosen).toStdString();
  }
  std::string error;
  if (!document_.SaveToFile(path, error)) {
    dialogs_.ShowMessage(this, error.empty() ? QStringLiteral("Could not write to file ") + QFile::decodeName(path.c_str())
                                             : QString::fromLocal8Bit(error));
    return false;
  }
  savedPages_ = document_.environment;
  NotePagesShown();
  if (!replayCommand_.isEmpty()) UpdateReplayCommand();
  emit Saved(QFile::decodeName(path.c_str()));
  return true;
}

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
  document_.hasFilePath = false;
  if (WriteDocument()) return true;
  document_.hasFilePath = hadFilePath;
  document_.filePath = oldPath;
  return false;
}

// ---- Running ----------------------------------------------------------------------------

bool CEnvironmentFormView::Execute() {
  if (running_ != nullptr) return false;
  if (!ResolveUnstoredEdits()) return false;
  if (!GatherEnvironment()) return false;
  runEnvironment_ = document_.environment;
  // The previous run goes; its viewers keep copies of what they show. Its buttons would
  // do nothing now, so they go as well.
  simulation_.reset();
  HideHonorRollButtons();
  const PageFieldNames labels;
  if (!document_.PrepareForRun(*runMessages_, labels)) {
    // The messages have been shown; now where the text went wrong.
    if (document_.compileError) ShowCompileError(*document_.compileError);
    return false;
  }
  for (const std::string& warning : RunSettingWarnings(document_.environment, labels)) {
    emit StatusMessage(FromBytes(warning));
  }

  // One stream for every run of the session: its start-up seed and the draws made
  // before this run replay the run with kelvor-cli.
  MersenneRandom& random = ProcessRandom();
  const uint32_t seed = random.SeedValue();
  const uint64_t draws = random.Draws();
  runSeed_ = seed;
  runDraws_ = draws;
  UpdateReplayCommand();

  // The display and the pump live as long as the simulation that refers to them.
  runDisplay_ = std::make_unique<CRunStatisticsDisplay>(*statistics_);
  runDisplay_->SetCornerLines(
      {QStringLiteral("Start-up seed: %1").arg(seed), QStringLiteral("Draws before this run: %1").arg(draws)});
  runPump_ = std::make_unique<CRunMessagePump>(*runDisplay_, pumpIntervalMs_);
  runPump_->SetObserver(runObserver_);
  simulation_ = std::make_unique<Simulation>(PreparedRunOf(document_), *runDisplay_, *runPump_, *runMessages_, random);
  simulation_->stopAfterGeneration = generationLimit_;
  // Fitness is tested on every core; the run is the same on any number of them.
  simulation_->threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  running_ = this;
  emit RunStarted();
  QElapsedTimer clock;
  clock.start();
  const bool completed = simulation_->Run();
  lastRunSeconds_ = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  running_ = nullptr;
  longestPumpGapMs_ = runPump_->LongestGapMs();
  lastRunStatus_ = QString::fromLatin1(simulation_->finalStatus.c_str());
  if (completed) {
    firstHonorRollIndex_ = 1;
    RefreshHonorRollButtons();
  } else {
    simulation_.reset();
  }
  emit RunFinished();
  return completed;
}

void CEnvironmentFormView::ShowCompileError(const TextCompileError& error) {
  const CompileFailure& failure = error.failure;
  switch (error.text) {
    case EnvironmentText::BaseProgram: {
      CBaseProgramPage* page = tabCtrl_->baseProgram;
      tabCtrl_->setCurrentWidget(page);
      SelectCompileError(page->programEdit, failure);
      page->compileStatus->setText(QStringLiteral("Compile had errors. ") + CompilePlaceText(failure));
      page->compileStatus->show();
      // The status took room from the editor: the selection stays in sight.
      page->programEdit->ensureCursorVisible();
      break;
    }
    case EnvironmentText::UserFunction:
      tabCtrl_->setCurrentWidget(tabCtrl_->userFunctions);
      tabCtrl_->userFunctions->ShowCompileError(error.functionIndex, failure);
      break;
    case EnvironmentText::RawFitnessFormula:
    case EnvironmentText::StandardizedFitnessFormula: {
      CFitnessPage* page = tabCtrl_->fitness;
      const bool raw = error.text == EnvironmentText::RawFitnessFormula;
      tabCtrl_->setCurrentWidget(page);
      SelectCompileError(raw ? page->rawFormulaEdit : page->standardizedFormulaEdit, failure);
      page->compileStatus->setText(QStringLiteral("Compile had errors in %1. ").arg(FromBytes(TextName(error))) +
                                   CompilePlaceText(failure));
      page->compileStatus->show();
      break;
    }
  }
}

bool CEnvironmentFormView::ReplayMatchesFile() const {
  return document_.hasFilePath && SameContent(runEnvironment_, savedPages_);
}

void CEnvironmentFormView::UpdateReplayCommand() {
  const QString file = document_.hasFilePath ? QFile::decodeName(document_.filePath.c_str()) : QStringLiteral("FILE.kvx");
  replayCommand_ = QStringLiteral("kelvor-cli run %1 --seed %2 --skip-draws %3 --json")
                       .arg(ShellWord(file))
                       .arg(runSeed_)
                       .arg(runDraws_);
  QString tip = QStringLiteral("Replay this run: ") + replayCommand_ +
                QStringLiteral("\nThe command runs the environment file as it was saved, not the pages.");
  if (ReplayMatchesFile()) {
    copyReplay_->setText(QStringLiteral("Copy Replay Command"));
  } else {
    copyReplay_->setText(QStringLiteral("Copy Replay Command (replays the saved file, not this run)"));
    tip += document_.hasFilePath
               ? QStringLiteral("\nThis run used changes that the file does not hold: the command replays the "
                                "saved file, not this run, until the environment is saved as it was run.")
               : QStringLiteral("\nThe environment has no file yet: save it as it was run, then the command "
                                "replays this run.");
  }
  statistics_->setToolTip(tip);
  copyReplay_->setToolTip(tip);
}

void CEnvironmentFormView::CopyReplayCommand() {
  if (replayCommand_.isEmpty()) return;
  if (!ReplayMatchesFile() && !IsRunning()) {
    // Saving now makes the file what the run used, as long as the pages still are.
    const std::optional<Environment> pages = GatheredEnvironment();
    if (pages && SameContent(*pages, runEnvironment_) &&
        dialogs_.AskYesNo(this,
                          QStringLiteral("The environment file does not hold what this run used, so the command "
                                         "would replay the saved file. Save the environment first?"),
                          false)) {
      SaveEnvironment();
    }
  }
  QApplication::clipboard()->setText(replayCommand_);
}

bool CEnvironmentFormView::Stop() {
  if (!IsRunning()) return false;
  if (!dialogs_.AskYesNo(this, QStringLiteral("Really halt the execution?"), false)) return false;
  // The question waited inside the run; the run is still there.
  if (simulation_) simulation_->stopRequested = true;
  return true;
}

// ---- Honor roll -------------------------------------------------------------------------

int CEnvironmentFormView::FilledHonorRollEntries() const {
  if (!simulation_) return 0;
  int filled = 0;
  for (const Individual& entry : simulation_->honorRoll) {
    if (!entry.tree) break;
    ++filled;
  }
  return filled;
}

void CEnvironmentFormView::HideHonorRollButtons() {
  for (CHonorRollButton* button : honorRoll_) button->hide();
  previous_->hide();
  next_->hide();
}

void CEnvironmentFormView::RefreshHonorRollButtons() {
  if (!simulation_ || IsRunning()) return;
  const int f = firstHonorRollIndex_;
  const int h = FilledHonorRollEntries();
  next_->setVisible(h >= f + 5);
  previous_->setVisible(f >= 6);
  for (int k = 1; k <= 5; ++k) {
    const int entry = f + k - 2;
    CHonorRollButton* button = HonorRollButton(k);
    if (entry >= 0 && entry < h) {
      button->SetLabel(QString::asprintf("%1.4f", simulation_->honorRoll[static_cast<size_t>(entry)].fitness));
      button->show();
    } else {
      button->hide();
    }
  }
  update();
}

void CEnvironmentFormView::ShowPreviousHonorRollPage() {
  if (!simulation_ || IsRunning()) return;
  if (firstHonorRollIndex_ - 5 > 0) {
    firstHonorRollIndex_ -= 5;
    RefreshHonorRollButtons();
  }
}

void CEnvironmentFormView::ShowNextHonorRollPage() {
  if (!simulation_ || IsRunning()) return;
  if (firstHonorRollIndex_ + 4 < FilledHonorRollEntries()) {
    firstHonorRollIndex_ += 5;
    RefreshHonorRollButtons();
  }
}

CIndividualViewDialog* CEnvironmentFormView::OpenHonorRollIndividual(int k) {
  if (!simulation_ || IsRunning() || k < 1 || k > 5) return nullptr;
  const int entry = firstHonorRollIndex_ + k - 2;
  if (entry < 0 || entry >= FilledHonorRollEntries()) return nullptr;
  // Owned by the main window, so that it outlives this environment window.
  auto* viewer = new CIndividualViewDialog(dialogs_, window());
  viewer->SetIndividual(simulation_->honorRoll[static_cast<size_t>(entry)], document_);
  viewer->show();
  return viewer;
}

}  // namespace kelvor::ui
