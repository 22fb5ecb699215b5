/*
 * Hosts one environment window's tab pages, the statistics area and five honor-roll buttons with
 * paging arrows laid over that area. Saving gathers the pages into the document and writes its
 * file; savedPages_, the pages as last loaded or saved, is compared against a fresh gather to tell
 * whether edits are unsaved. Execute gathers the pages, prepares the document, builds a display, a
 * message pump and a Simulation, and calls Run, which returns when the run ends, with the static
 * running_ marking this view meanwhile. After a completed run the simulation is kept, and the
 * buttons page through its honor roll five entries at a time and open an entry in a viewer.
 */
#include "ui/environment_form_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "document/run_limits.h"
#include "engine/random.h"
#include "engine/simulation.h"
#include "ui/individual_view_dialog.h"
#include "ui/page_text.h"
#include "ui/run_message_pump.h"
#include "ui/run_statistics_display.h"
#include "ui/user_dialogs.h"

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
  // Characters that need no quoting in a shell word; any other character sends the whole text
  // through single quotes.
  static const QString kPlain = QStringLiteral(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@%");
  // An empty path is never plain, so it becomes '' instead of vanishing from the command line.
  bool plain = !text.isEmpty();
  for (const QChar c : text) plain = plain && kPlain.contains(c);
  if (plain) return text;
  QString quoted = text;
  // A single quote cannot appear inside single quotes, so each becomes '\'' (close, escaped quote,
  // reopen); example: it's gives 'it'\''s'.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

// Set only for the span of a run in Execute, so at most one view in the application runs at a
// time.
CEnvironmentFormView* CEnvironmentFormView::running_ = nullptr;

CEnvironmentFormView::CEnvironmentFormView(CEnvironmentDoc& document, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), document_(document), dialogs_(dialogs) {
  setObjectName(QStringLiteral("environmentFormView"));
  tabCtrl_ = new CEnvironmentTabCtrl(dialogs, this);
  statistics_ = new CStatisticsArea(this);
  // Five buttons at fixed picture coordinates, named honorRoll1 .. honorRoll5 for array slots 0 ..
  // 4.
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
  // Messages from document preparation and from the run go to dialogs with this view as their
  // parent.
  runMessages_ = std::make_unique<DialogMessageSink>(dialogs_, this);

  for (size_t k = 0; k < honorRoll_.size(); ++k) {
    // k is captured by value, so each button opens its own position 1 .. 5 on the current page.
    connect(honorRoll_[k], &QAbstractButton::clicked, this,
            [this, k] { OpenHonorRollIndividual(static_cast<int>(k) + 1); });
  }
  connect(previous_, &QPushButton::clicked, this, &CEnvironmentFormView::ShowPreviousHonorRollPage);
  connect(next_, &QPushButton::clicked, this, &CEnvironmentFormView::ShowNextHonorRollPage);

  // The replay command of the last run, for a shell.
  auto* copyReplay = new QAction(QStringLiteral("Copy Replay Command"), statistics_);
  copyReplay->setObjectName(QStringLiteral("actionCopyReplayCommand"));
  copyReplay->setEnabled(false);
  // Reads replayCommand_ when triggered, so it copies the command of the latest run; the action is
  // disabled until the first RunStarted and stays enabled afterwards.
  connect(copyReplay, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(replayCommand_); });
  connect(this, &CEnvironmentFormView::RunStarted, copyReplay, [copyReplay] { copyReplay->setEnabled(true); });
  statistics_->addAction(copyReplay);
  statistics_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The frame closes only after a run has returned, so a view is never destroyed while
// it runs; the guard keeps the application's run marker from pointing at a dead view.
CEnvironmentFormView::~CEnvironmentFormView() {
  if (running_ == this) running_ = nullptr;
}

void CEnvironmentFormView::OnInitialUpdate() {
  // Nothing has run yet, so there is no honor roll to show.
  for (CHonorRollButton* button : honorRoll_) button->hide();
  previous_->hide();
  next_->hide();
  tabCtrl_->SetCurrent(0);
  if (document_.hasFilePath) {
    LoadEnvironmentIntoPages();
  } else {
    // A new document shows a single argument column, set up the same way the load path sets up a
    // count of 1.
    CTargetsPage* targets = tabCtrl_->targets;
    targets->RebuildColumns(1);
    const QSignalBlocker block(targets->argumentSlider);
    targets->argumentSlider->setRange(1, kMaxArguments);
    targets->argumentSlider->setValue(1);
    targets->argumentCountText->setText(QStringLiteral("1"));
    targets->argumentCount = 1;
  }
  // The baseline is what gathering the freshly loaded pages produces, so loading alone never
  // counts as a change; if they cannot be gathered, the document's Environment serves instead.
  savedPages_ = GatheredEnvironment().value_or(document_.environment);
}

bool CEnvironmentFormView::IsModified() const {
  const std::optional<Environment> pages = GatheredEnvironment();
  // Pages that cannot be gathered count as modified, so closing asks about saving and the save
  // then reports the offending field.
  return !pages || !(*pages == savedPages_);
}

bool CEnvironmentFormView::GatherEnvironment() {
  QString problem;
  std::optional<Environment> pages = GatheredEnvironment(&problem);
  if (!pages) {
    dialogs_.ShowMessage(this, problem);
    return false;
  }
  // Reached only on success: a refused gather leaves the document untouched.
  document_.environment = std::move(*pages);
  return true;
}

bool CEnvironmentFormView::WriteDocument() {
  // With a known file the Environment goes there; otherwise the user chooses one.
  std::string path = document_.filePath;
  if (!document_.hasFilePath) {
    const QString chosen = dialogs_.ChooseSaveFile(this, QStringLiteral("Kelvor Files (*.kvx)"), proposedFileName_,
                                                   QStringLiteral("kvx"));
    if (chosen.isEmpty()) return false;
    // The chosen name is put into the local 8-bit file-name encoding, the inverse of the
    // decodeName used for messages and for the Saved signal.
    path = QFile::encodeName(chosen).toStdString();
  }
  std::string error;
  if (!document_.SaveToFile(path, error)) {
    dialogs_.ShowMessage(this, error.empty() ? QStringLiteral("Could not write to file ") + QFile::decodeName(path.c_str())
                                             : QString::fromLocal8Bit(error));
    return false;
  }
  // The document's Environment was just gathered from the pages, so it becomes the new baseline
  // for IsModified.
  savedPages_ = document_.environment;
  emit Saved(QFile::decodeName(path.c_str()));
  return true;
}

bool CEnvironmentFormView::SaveEnvironment() {
  // The running simulation reads the Environment that a gather would replace.
  if (IsRunning()) return false;
  if (!GatherEnvironment()) return false;
  return WriteDocument();
}

bool CEnvironmentFormView::SaveEnvironmentAs() {
  if (IsRunning()) return false;
  if (!GatherEnvironment()) return false;
  // Clearing hasFilePath forces the file chooser in WriteDocument; on a cancel or a failed write
  // the previous path and flag are put back.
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
  // Refuses while any view's run is in progress, not only this one's.
  if (running_ != nullptr) return false;
  QString problem;
  std::optional<Environment> pages = GatheredEnvironment(&problem);
  if (!pages) {
    dialogs_.ShowMessage(this, problem);
    return false;
  }
  // Compared before the move, for the replay tooltip: a run of unsaved pages can be replayed only
  // after saving them.
  const bool unsavedEdits = !(*pages == savedPages_);
  document_.environment = std::move(*pages);
  // The previous run goes; its viewers keep copies of what they show. Its buttons would
  // do nothing now, so they go as well.
  simulation_.reset();
  HideHonorRollButtons();
  // On failure the previous run is already gone and its buttons are hidden; running_ was never
  // set.
  if (!document_.PrepareForRun(*runMessages_)) return false;
  for (const std::string& warning : RunSettingWarnings(document_.environment)) emit StatusMessage(FromBytes(warning));

  // One stream for every run of the session: its start-up seed and the draws made
  // before this run replay the run with kelvor-cli.
  MersenneRandom& random = ProcessRandom();
  const uint32_t seed = random.SeedValue();
  const uint64_t draws = random.Draws();
  // A document without a file puts the literal FILE.kvx in the command, and the tooltip then asks
  // for a save first.
  const QString file = document_.hasFilePath ? QFile::decodeName(document_.filePath.c_str()) : QStringLiteral("FILE.kvx");
  // Example: a file at /tmp/my env.kvx, seed 5 and 120 draws give kelvor-cli run '/tmp/my env.kvx'
  // --seed 5 --skip-draws 120.
  replayCommand_ = QStringLiteral("kelvor-cli run %1 --seed %2 --skip-draws %3").arg(ShellWord(file)).arg(seed).arg(draws);
  QString tip = QStringLiteral("Replay this run: ") + replayCommand_;
  if (unsavedEdits || !document_.hasFilePath) tip += QStringLiteral("\n(after saving the environment as it was run)");
  statistics_->setToolTip(tip);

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

  // running_ brackets Run; the elapsed time, the pump's longest gap and the final status are read
  // only after Run has returned.
  running_ = this;
  emit RunStarted();
  QElapsedTimer clock;
  clock.start();
  const bool completed = simulation_->Run();
  lastRunSeconds_ = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  running_ = nullptr;
  longestPumpGapMs_ = runPump_->LongestGapMs();
  lastRunStatus_ = QString::fromLatin1(simulation_->finalStatus.c_str());
  // A completed run keeps its simulation so its honor roll can be browsed from the first page; a
  // run that did not complete is dropped and its buttons stay hidden.
  if (completed) {
    firstHonorRollIndex_ = 1;
    RefreshHonorRollButtons();
  } else {
    simulation_.reset();
  }
  emit RunFinished();
  return completed;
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
  // Counts leading entries that hold a tree; the first empty entry ends the count, so nothing
  // after a gap is counted.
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
  // f is the 1-based rank on the first button, and button k shows zero-based entry f + k - 2.
  // Example: f = 6 and h = 8 shows ranks 6 .. 8 on buttons 1 .. 3, hides buttons 4 and 5, hides >>
  // (8 < 11) and shows <<.
  const int f = firstHonorRollIndex_;
  const int h = FilledHonorRollEntries();
  next_->setVisible(h >= f + 5);
  previous_->setVisible(f >= 6);
  for (int k = 1; k <= 5; ++k) {
    const int entry = f + k - 2;
    CHonorRollButton* button = HonorRollButton(k);
    if (entry >= 0 && entry < h) {
      // %1.4f prints four decimals, so a fitness of 0.5 reads 0.5000.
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
  // Steps back a page only while one remains, for example from 6 to 1; at 1 nothing happens.
  if (firstHonorRollIndex_ - 5 > 0) {
    firstHonorRollIndex_ -= 5;
    RefreshHonorRollButtons();
  }
}

void CEnvironmentFormView::ShowNextHonorRollPage() {
  if (!simulation_ || IsRunning()) return;
  // Advances only when entries exist past this page: with f = 1 it needs at least 6 filled
  // entries, and then shows ranks 6 onward.
  if (firstHonorRollIndex_ + 4 < FilledHonorRollEntries()) {
    firstHonorRollIndex_ += 5;
    RefreshHonorRollButtons();
  }
}

CIndividualViewDialog* CEnvironmentFormView::OpenHonorRollIndividual(int k) {
  if (!simulation_ || IsRunning() || k < 1 || k > 5) return nullptr;
  // Same rank mapping as RefreshHonorRollButtons, so a click opens the individual whose fitness
  // that button shows.
  const int entry = firstHonorRollIndex_ + k - 2;
  if (entry < 0 || entry >= FilledHonorRollEntries()) return nullptr;
  // Owned by the main window, so that it outlives this environment window.
  auto* viewer = new CIndividualViewDialog(dialogs_, window());
  viewer->SetIndividual(simulation_->honorRoll[static_cast<size_t>(entry)], document_);
  viewer->show();
  return viewer;
}

}  // namespace kelvor::ui
