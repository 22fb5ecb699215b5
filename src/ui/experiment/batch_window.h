// The window of one batch experiment: a run per seed, made as `kelvor-cli batch` makes
// them, shown as a table that fills as the runs go, with a progress bar, the batch's
// charts (the cumulative probability of success P(M, i) with its interval, and I(M, i,
// z) with its minimum, the computational effort) and the summary the command line
// prints, computed by the same code. Stop ends the batch (the summary covers the runs
// that finished); the CSV and JSON Lines saved are the command line's bytes for the
// same runs. A finished run's best program opens in the viewer, and the run can be
// replayed as a single run in an environment window.
//
// A top-level window rather than a window among the environment windows: it is no
// environment (the environment windows' commands - Save, Execute - do not apply to it),
// and a long batch is watched beside the environment windows, not instead of one.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "experiment/batch_statistics.h"
#include "ui/experiment/batch_runner.h"

class QChartView;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kelvor {
class CEnvironmentDoc;
}

namespace kelvor::ui {

class CIndividualViewDialog;
class UserDialogs;

class CBatchWindow final : public QWidget {
  Q_OBJECT

 public:
  enum Column { SeedColumn, StatusColumn, GenerationsColumn, BestColumn, SolvedColumn, SecondsColumn, kColumnCount };

  // document is the environment the batch runs, prepared for a run (the viewer renders
  // programs against it); title names it in the caption.
  CBatchWindow(UserDialogs& dialogs, BatchPlan plan, std::unique_ptr<CEnvironmentDoc> document,
               const QString& title, QWidget* parent = nullptr);
  ~CBatchWindow() override;

  // Starts the runs.
  void Start();
  // Ends the batch: runs going stop at their next stop test, and are not counted.
  void Stop();
  bool IsRunning() const;

  // Replays the run of seed as a single run in an environment window (the shell's).
  using Replayer = std::function<bool(uint32_t seed, const BatchPlan& plan)>;
  void SetReplayer(Replayer replayer) { replayer_ = std::move(replayer); }

  // ---- What it shows -------------------------------------------------------------
  QTableWidget* Table() const { return table_; }
  QProgressBar* Progress() const { return progress_; }
  QChartView* SuccessChart() const { return successChart_; }
  QChartView* EffortChart() const { return effortChart_; }
  // The summary of the runs that ended, as `kelvor-cli batch` prints it (without a terminal).
  QString SummaryText() const;
  const experiment::BatchSummary& Summary() const { return summary_; }
  int EndedRuns() const;

  // ---- Commands ------------------------------------------------------------------
  // The table of runs as `kelvor-cli batch --csv` writes it, and the JSON Lines of
  // `kelvor-cli batch --json`: the runs' records in the order of the seeds, then the
  // summary.
  std::string CsvText() const;
  std::string JsonLinesText() const;
  // false, with a message, when the file cannot be written.
  bool SaveCsv(const QString& path);
  bool SaveJsonLines(const QString& path);
  // The best program of the run in row (from 0), in a new viewer; null when the run has
  // none here (it is going, or was kept from an earlier batch).
  CIndividualViewDialog* OpenProgram(int row);
  // The run in row as a single run; false when it was not made (not ended, no
  // replayer, or the environment window refused).
  bool ReplayRun(int row);

 signals:
  void BatchFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Row {
    std::optional<EndedRun> ended;
    std::optional<RunProgress> progress;
  };

  void RunEnded(EndedRun run);
  void ShowProgress(const std::vector<RunProgress>& going);
  void Finished(const std::string& error);
  void ShowRow(int row);
  void UpdateSummary();
  void DrawCharts();
  void UpdateButtons();
  int SelectedRow() const;
  bool SaveText(const QString& path, const std::string& text);
  void AskAndSave(const QString& filter, const QString& suffix, bool (CBatchWindow::*save)(const QString&));

  UserDialogs& dialogs_;
  std::unique_ptr<CEnvironmentDoc> document_;
  std::unique_ptr<CBatchRunner> runner_;
  const BatchPlan& plan_;  // the runner's
  std::vector<Row> rows_;
  experiment::BatchSummary summary_;
  Replayer replayer_;
  bool finished_ = false;
  bool stopAsked_ = false;
  std::string error_;

  QTableWidget* table_;
  QProgressBar* progress_;
  QLabel* status_;
  QChartView* successChart_;
  QChartView* effortChart_;
  QPlainTextEdit* summaryText_;
  QPushButton* openButton_;
  QPushButton* replayButton_;
  QPushButton* saveCsvButton_;
  QPushButton* saveJsonButton_;
  QPushButton* stopButton_;
};

}  // namespace kelvor::ui
