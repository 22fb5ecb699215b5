#include "ui/run/run_panel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QVBoxLayout>
#include <algorithm>

#include "document/environment_file.h"
#include "document/run_limits.h"
#include "engine/random.h"
#include "engine/simulation.h"
#include "experiment/seeded_run.h"
#include "ui/run/process_random.h"
#include "ui/common/page_text.h"
#include "ui/common/user_dialogs.h"
#include "ui/pages/page_labels.h"
#include "ui/run/run_message_pump.h"
#include "ui/run/run_statistics_display.h"
#include "ui/viewer/individual_view_dialog.h"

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

// The statistics area's display, with every report passed on to the panel's listener
// as well; the stop test stays the display's.
class ListenedDisplay final : public experiment::RunObserver {
 public:
  ListenedDisplay(CRunStatisticsDisplay& display, RunDisplay* listener)
      : display_(display), listener_(listener) {}
  void BeginRun() override { Both([](RunDisplay& d) { d.BeginRun(); }); }
  void ShowStatus(const std::string& text) override { Both([&](RunDisplay& d) { d.ShowStatus(text); }); }
  void ShowProgress(int done, int total) override { Both([&](RunDisplay& d) { d.ShowProgress(done, total); }); }
  void ShowText(TextPlace place, const std::string& text) override {
    Both([&](RunDisplay& d) { d.ShowText(place, text); });
  }
  void BeginGeneration() override { Both([](RunDisplay& d) { d.BeginGeneration(); }); }
  void PlotFitness(int slot, double fitness) override { Both([&](RunDisplay& d) { d.PlotFitness(slot, fitness); }); }
  void ShowGenerationBest(double fitness) override { Both([&](RunDisplay& d) { d.ShowGenerationBest(fitness); }); }
  void ShowBestFitness(double fitness, bool highlighted) override {
    Both([&](RunDisplay& d) { d.ShowBestFitness(fitness, highlighted); });
  }
  void KeepPicture() override { Both([](RunDisplay& d) { d.KeepPicture(); }); }
  void EndRun() override { Both([](RunDisplay& d) { d.EndRun(); }); }
  void GenerationReported(const GenerationStatistics& statistics) override {
    Both([&](RunDisplay& d) { d.ShowGenerationStatistics(statistics); });
  }
  bool StopNow() override { return display_.StopNow(); }

 private:
  template <class Report>
  void Both(const Report& report) {
    report(display_);
    if (listener_ != nullptr) report(*listener_);
  }
  CRunStatisticsDisplay& display_;
  RunDisplay* listener_;
};

bool SameContent(const Environment& a, const Environment& b) { return WriteEnvironment(a) == WriteEnvironment(b); }

CRunPanel* CRunPanel::running_ = nullptr;

CRunPanel::CRunPanel(CEnvironmentDoc& document, UserDialogs& dialogs, RunForm& form, QWidget* parent)
    : QWidget(parent), document_(document), dialogs_(dialogs), form_(form) {
  setObjectName(QStringLiteral("runPanel"));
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
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(statistics_);

  runMessages_ = std::make_unique<DialogMessageSink>(dialogs_, this);
  for (size_t k = 0; k < honorRoll_.size(); ++k) {
    connect(honorRoll_[k], &QAbstractButton::clicked, this,
            [this, k] { OpenHonorRollIndividual(static_cast<int>(k) + 1); });
  }
  connect(previous_, &QPushButton::clicked, this, &CRunPanel::ShowPreviousHonorRollPage);
  connect(next_, &QPushButton::clicked, this, &CRunPanel::ShowNextHonorRollPage);

  // The replay command of the last run, for a shell.
  copyReplay_ = new QAction(tr("Copy Replay Command"), statistics_);
  copyReplay_->setObjectName(QStringLiteral("actionCopyReplayCommand"));
  copyReplay_->setEnabled(false);
  connect(copyReplay_, &QAction::triggered, this, &CRunPanel::CopyReplayCommand);
  connect(this, &CRunPanel::RunStarted, copyReplay_, [this] { copyReplay_->setEnabled(true); });
  statistics_->addAction(copyReplay_);
  statistics_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The frame closes only after a run has returned, so a panel is never destroyed while
// it runs; the guard keeps the application's run marker from pointing at a dead one.
void CRunPanel::SetRunListener(std::unique_ptr<RunDisplay> listener) {
  if (!IsRunning()) runListener_ = std::move(listener);
}

CRunPanel::~CRunPanel() {
  if (running_ == this) running_ = nullptr;
}

void CRunPanel::FileSaved() {
  if (!replayCommand_.isEmpty()) UpdateReplayCommand();
}

bool CRunPanel::Execute() { return Run(std::nullopt); }

bool CRunPanel::ExecuteSeed(uint32_t seed, int maxGenerations) { return Run(FixedSeed{seed, maxGenerations}); }

bool CRunPanel::Run(std::optional<FixedSeed> fixed) {
  if (running_ != nullptr) return false;
  if (!ResolveUnstoredEdits()) return false;
  if (!GatherEnvironment()) return false;
  runEnvironment_ = document_.environment;
  // The previous run goes; its viewers keep copies of what they show. Its buttons would
  // do nothing now, so they go as well.
  run_.reset();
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
  // before this run replay the run with kelvor-cli. The run draws from the stream where
  // it stands; fitness is tested on every core (the run is the same on any number).
  // A fixed seed's run draws from a generator of its own, seeded with it, as the
  // command line's run of that seed does; the session's stream is left where it stands.
  MersenneRandom& random = ProcessRandom();
  experiment::RunRequest request;
  request.environmentPath = document_.hasFilePath ? document_.filePath : std::string();
  request.seed = fixed ? fixed->seed : random.SeedValue();
  request.skipDraws = fixed ? 0 : random.Draws();
  request.maxGenerations = fixed ? fixed->maxGenerations : pacing_.generationLimit;
  const uint32_t seed = request.seed;
  const uint64_t draws = request.skipDraws;
  runSeed_ = seed;
  runDraws_ = draws;
  runGenerationLimit_ = request.maxGenerations;
  UpdateReplayCommand();

  // The display and the pump live as long as the simulation that refers to them.
  runDisplay_ = std::make_unique<CRunStatisticsDisplay>(*statistics_);
  if (fixed) runDisplay_->SetCornerLines({tr("Seed: %1").arg(seed), tr("A run of a batch experiment")});
  else runDisplay_->SetCornerLines({tr("Start-up seed: %1").arg(seed), tr("Draws before this run: %1").arg(draws)});
  runPump_ = std::make_unique<CRunMessagePump>(*runDisplay_, pacing_.pumpIntervalMs);
  runPump_->SetObserver(pacing_.beforeDispatch);
  // The window's events are dispatched at the run's pump points; Stop answered there
  // ends the run.
  stopAsked_ = false;
  runDisplay_->SetStopTest([this] {
    runPump_->PumpOneMessage();
    return stopAsked_;
  });
  listenedDisplay_ = std::make_unique<ListenedDisplay>(*runDisplay_, runListener_.get());
  if (fixed) {
    run_ = std::make_unique<experiment::SeededRun>(std::move(request), document_, *listenedDisplay_, *runMessages_);
  } else {
    run_ = std::make_unique<experiment::SeededRun>(std::move(request), document_, *listenedDisplay_, *runMessages_,
                                                   random);
  }

  running_ = this;
  emit RunStarted();
  const bool completed = run_->Run() == experiment::RunEnd::Completed;
  running_ = nullptr;
  lastRunStatus_ = QString::fromLatin1(run_->GetSimulation().finalStatus.c_str());
  if (completed) {
    firstHonorRollIndex_ = 1;
    RefreshHonorRollButtons();
  } else {
    run_.reset();
  }
  emit RunFinished();
  return completed;
}

bool CRunPanel::ReplayMatchesFile() const {
  return document_.hasFilePath && SameContent(runEnvironment_, form_.SavedEnvironment());
}

void CRunPanel::UpdateReplayCommand() {
  // The file as it is named now: a save after the run may have named it.
  experiment::RunRequest replay;
  replay.environmentPath = document_.hasFilePath ? document_.filePath : std::string();
  replay.seed = runSeed_;
  replay.skipDraws = runDraws_;
  replay.maxGenerations = runGenerationLimit_;
  QStringList words;
  for (const std::string& word : replay.ReplayCommand()) words << ShellWord(QFile::decodeName(word.c_str()));
  replayCommand_ = words.join(QLatin1Char(' '));
  QString tip = tr("Replay this run: ") + replayCommand_ +
                tr("\nThe command runs the environment file as it was saved, not the pages.");
  if (ReplayMatchesFile()) {
    copyReplay_->setText(tr("Copy Replay Command"));
  } else {
    copyReplay_->setText(tr("Copy Replay Command (replays the saved file, not this run)"));
    tip += document_.hasFilePath
               ? QStringLiteral("\nThis run used changes that the file does not hold: the command replays the "
                                "saved file, not this run, until the environment is saved as it was run.")
               : QStringLiteral("\nThe environment has no file yet: save it as it was run, then the command "
                                "replays this run.");
  }
  statistics_->setToolTip(tip);
  copyReplay_->setToolTip(tip);
}

void CRunPanel::CopyReplayCommand() {
  if (replayCommand_.isEmpty()) return;
  if (!ReplayMatchesFile() && !IsRunning()) {
    // Saving now makes the file what the run used, as long as the pages still are.
    const std::optional<Environment> pages = GatheredEnvironment();
    if (pages && SameContent(*pages, runEnvironment_) &&
        dialogs_.AskYesNo(this,
                          tr("The environment file does not hold what this run used, so the command "
                             "would replay the saved file. Save the environment first?"),
                          false)) {
      SaveEnvironment();
    }
  }
  QApplication::clipboard()->setText(replayCommand_);
}

Simulation* CRunPanel::HeldSimulation() const { return run_ ? &run_->GetSimulation() : nullptr; }

bool CRunPanel::Stop() {
  if (!IsRunning()) return false;
  if (!dialogs_.AskYesNo(this, tr("Really halt the execution?"), false)) return false;
  // The question waited inside the run; the run is still there.
  stopAsked_ = true;
  return true;
}

// ---- Honor roll -------------------------------------------------------------------------

int CRunPanel::FilledHonorRollEntries() const {
  if (!run_) return 0;
  int filled = 0;
  for (const Individual& entry : run_->GetSimulation().HonorRoll()) {
    if (!entry.tree) break;
    ++filled;
  }
  return filled;
}

void CRunPanel::HideHonorRollButtons() {
  for (CHonorRollButton* button : honorRoll_) button->hide();
  previous_->hide();
  next_->hide();
}

void CRunPanel::RefreshHonorRollButtons() {
  if (!run_ || IsRunning()) return;
  const int f = firstHonorRollIndex_;
  const int h = FilledHonorRollEntries();
  next_->setVisible(h >= f + 5);
  previous_->setVisible(f >= 6);
  for (int k = 1; k <= 5; ++k) {
    const int entry = HonorRollEntry(k);
    CHonorRollButton* button = HonorRollButton(k);
    if (entry >= 0 && entry < h) {
      button->SetLabel(QString::asprintf("%1.4f", run_->GetSimulation().HonorRoll()[static_cast<size_t>(entry)].fitness));
      button->show();
    } else {
      button->hide();
    }
  }
  update();
}

void CRunPanel::ShowPreviousHonorRollPage() {
  if (!run_ || IsRunning()) return;
  if (firstHonorRollIndex_ - 5 > 0) {
    firstHonorRollIndex_ -= 5;
    RefreshHonorRollButtons();
  }
}

void CRunPanel::ShowNextHonorRollPage() {
  if (!run_ || IsRunning()) return;
  if (firstHonorRollIndex_ + 4 < FilledHonorRollEntries()) {
    firstHonorRollIndex_ += 5;
    RefreshHonorRollButtons();
  }
}

CIndividualViewDialog* CRunPanel::OpenHonorRollIndividual(int k) {
  if (!run_ || IsRunning() || k < 1 || k > 5) return nullptr;
  const int entry = HonorRollEntry(k);
  if (entry < 0 || entry >= FilledHonorRollEntries()) return nullptr;
  // Owned by the main window, so that it outlives this environment window.
  auto* viewer = new CIndividualViewDialog(dialogs_, window());
  viewer->SetIndividual(run_->GetSimulation().HonorRoll()[static_cast<size_t>(entry)], document_);
  viewer->show();
  return viewer;
}

}  // namespace kelvor::ui
