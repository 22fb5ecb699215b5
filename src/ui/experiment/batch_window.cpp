/*
 * Shows a batch as it runs: one table row per seed, a summary text, a success chart and an effort
 * chart, with buttons to open a run's best program, replay it, save the results, stop or close.
 * The window owns a CBatchRunner whose callbacks arrive on this thread in ShowProgress, RunEnded
 * and Finished. Each callback updates rows_, which holds per seed either the latest progress or
 * the ended run, and then redraws the affected row. RunEnded and Finished rebuild the summary from
 * the finished runs and redraw both charts. UpdateButtons follows the selection and the batch's
 * state.
 */
#include "ui/experiment/batch_window.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/file_io.h"
#include "document/environment_doc.h"
#include "experiment/batch_records.h"
#include "experiment/batch_text.h"
#include "ui/charts/chart_parts.h"
#include "ui/common/user_dialogs.h"
#include "ui/viewer/individual_view_dialog.h"

namespace kelvor::ui {

namespace {

// NaN shows as an empty cell. Other values get four decimals, so 0.5 shows as 0.5000.
QString Fitness(double value) { return std::isnan(value) ? QString() : QString::number(value, 'f', 4); }

}  // namespace

// plan_ and rows_ are built from runner_, so runner_ must be declared before them. The callbacks
// capture this but fire only after Start has launched the runner's thread.
CBatchWindow::CBatchWindow(UserDialogs& dialogs, BatchPlan plan, std::unique_ptr<CEnvironmentDoc> document,
                           const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window),
      dialogs_(dialogs),
      document_(std::move(document)),
      runner_(std::make_unique<CBatchRunner>(
          std::move(plan),
          CBatchRunner::Callbacks{
              [this](const std::vector<RunProgress>& going) { ShowProgress(going); },
              [this](EndedRun run) { RunEnded(std::move(run)); },
              [this](const std::string& error) { Finished(error); }})),
      plan_(runner_->Plan()),
      rows_(plan_.seeds.size()) {
  setObjectName(QStringLiteral("batchWindow"));
  // The window deletes itself when closed, and its destructor then stops and joins the runner.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(tr("Batch Experiment - %1 (%n seed(s))", nullptr, static_cast<int>(plan_.seeds.size())).arg(title));

  table_ = new QTableWidget(static_cast<int>(rows_.size()), kColumnCount, this);
  table_->setObjectName(QStringLiteral("batchTable"));
  table_->setHorizontalHeaderLabels(
      {tr("Seed"), tr("Status"), tr("Generations"), tr("Best Fitness"), tr("Solved at Generation"), tr("Seconds")});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(StatusColumn, QHeaderView::Stretch);
  // Every row starts as Waiting, since no run has reported or ended yet.
  for (int row = 0; row < table_->rowCount(); ++row) ShowRow(row);
  connect(table_, &QTableWidget::itemSelectionChanged, this, &CBatchWindow::UpdateButtons);
  // A double-click does what Open Program does for that row.
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenProgram(row); });

  summaryText_ = new QPlainTextEdit(this);
  summaryText_->setObjectName(QStringLiteral("batchSummary"));
  summaryText_->setReadOnly(true);
  summaryText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  summaryText_->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  successChart_ =
      NewChartView(QStringLiteral("batchSuccessChart"), tr("Cumulative probability of success P(M, i)"), 220);
  effortChart_ = NewChartView(QStringLiteral("batchEffortChart"), tr("Individuals to process I(M, i, z)"), 220);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("batchProgress"));
  // The bar counts runs that reached their end; RunEnded leaves stopped runs out of the count.
  progress_->setRange(0, static_cast<int>(rows_.size()));
  progress_->setValue(0);
  progress_->setFormat(tr("%v of %m runs"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("batchStatus"));

  openButton_ = new QPushButton(tr("Open Program"), this);
  openButton_->setObjectName(QStringLiteral("batchOpenProgram"));
  openButton_->setToolTip(tr("The run's best program in the viewer (or double-click the row)"));
  replayButton_ = new QPushButton(tr("Replay Run"), this);
  replayButton_->setObjectName(QStringLiteral("batchReplay"));
  replayButton_->setToolTip(tr("The run again as a single run in an environment window"));
  saveCsvButton_ = new QPushButton(tr("Save CSV..."), this);
  saveCsvButton_->setObjectName(QStringLiteral("batchSaveCsv"));
  saveJsonButton_ = new QPushButton(tr("Save JSON Lines..."), this);
  saveJsonButton_->setObjectName(QStringLiteral("batchSaveJsonLines"));
  stopButton_ = new QPushButton(tr("Stop"), this);
  stopButton_->setObjectName(QStringLiteral("batchStop"));
  auto* closeButton = new QPushButton(tr("Close"), this);
  closeButton->setObjectName(QStringLiteral("batchClose"));
  connect(openButton_, &QPushButton::clicked, this, [this] { OpenProgram(SelectedRow()); });
  connect(replayButton_, &QPushButton::clicked, this, [this] { ReplayRun(SelectedRow()); });
  connect(saveCsvButton_, &QPushButton::clicked, this,
          [this] { AskAndSave(tr("CSV files (*.csv)"), QStringLiteral("csv"), &CBatchWindow::SaveCsv); });
  connect(saveJsonButton_, &QPushButton::clicked, this, [this] {
    AskAndSave(tr("JSON Lines files (*.jsonl)"), QStringLiteral("jsonl"), &CBatchWindow::SaveJsonLines);
  });
  connect(stopButton_, &QPushButton::clicked, this, &CBatchWindow::Stop);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

  auto* left = new QSplitter(Qt::Vertical, this);
  left->addWidget(table_);
  left->addWidget(summaryText_);
  left->setStretchFactor(0, 3);
  left->setStretchFactor(1, 2);
  auto* right = new QSplitter(Qt::Vertical, this);
  right->addWidget(successChart_);
  right->addWidget(effortChart_);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  split->setSizes({540, 560});

  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(progress_, 1);
  progressRow->addWidget(status_, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(openButton_);
  buttons->addWidget(replayButton_);
  buttons->addSpacing(12);
  buttons->addWidget(saveCsvButton_);
  buttons->addWidget(saveJsonButton_);
  buttons->addStretch();
  buttons->addWidget(stopButton_);
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split, 1);
  layout->addLayout(progressRow);
  layout->addLayout(buttons);
  resize(1100, 720);

  UpdateSummary();
  UpdateButtons();
}

CBatchWindow::~CBatchWindow() {
  // The runs stop and their threads end before what their results would reach goes.
  runner_.reset();
}

void CBatchWindow::Start() {
  status_->setText(tr("Running %n seed(s), %1 at a time", nullptr, static_cast<int>(rows_.size()))
                       .arg(std::min<size_t>(static_cast<size_t>(plan_.jobs), rows_.size())));
  runner_->Start();
  UpdateButtons();
}

void CBatchWindow::Stop() {
  // Ignored when the batch is over or was never started.
  if (!IsRunning()) return;
  // stopAsked_ keeps Stop disabled while the runs wind down.
  stopAsked_ = true;
  runner_->Stop();
  status_->setText(tr("Stopping: the runs going stop at their next generation"));
  UpdateButtons();
}

bool CBatchWindow::IsRunning() const { return runner_->Running(); }

int CBatchWindow::EndedRuns() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.ended.has_value(); }));
}

void CBatchWindow::RunEnded(EndedRun run) {
  const size_t index = run.index;
  // An index outside the table is ignored.
  if (index >= rows_.size()) return;
  // Each message replaces the status text, so only the last one stays shown.
  for (const std::string& message : run.messages)
    status_->setText(tr("Seed %1: %2").arg(run.record.seed).arg(QString::fromStdString(message)));
  // Clearing the progress makes the row show the record. ShowProgress also skips ended rows from
  // then on.
  rows_[index].progress.reset();
  rows_[index].ended = std::move(run);
  ShowRow(static_cast<int>(index));
  // A stopped run is shown, but it is not done: a batch started again makes it.
  progress_->setValue(static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) {
    return row.ended && row.ended->record.stoppedBy != StopReason::Interrupt;
  })));
  UpdateSummary();
  UpdateButtons();
}

void CBatchWindow::ShowProgress(const std::vector<RunProgress>& going) {
  for (const RunProgress& progress : going) {
    // A report that arrives after its run ended is dropped, so a stale generation never overwrites
    // the record.
    if (progress.index >= rows_.size() || rows_[progress.index].ended) continue;
    rows_[progress.index].progress = progress;
    ShowRow(static_cast<int>(progress.index));
  }
}

void CBatchWindow::Finished(const std::string& error) {
  finished_ = true;
  error_ = error;
  // Every row is redrawn because finished_ turns Running into Stopped and Waiting into Not run.
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row) ShowRow(row);
  // done counts the runs that reached their end. With no error, fewer than the seeds means the
  // batch was stopped, as in 7 of 10.
  const int done = progress_->value();
  if (!error.empty()) {
    status_->setText(tr("The batch ended: %1").arg(QString::fromStdString(error)));
    dialogs_.ShowMessage(this, tr("The batch ended early.\n\n%1").arg(QString::fromStdString(error)));
  } else if (done < static_cast<int>(rows_.size())) {
    status_->setText(tr("Stopped: %1 of %2 runs finished").arg(done).arg(rows_.size()));
  } else {
    status_->setText(tr("Finished: %n run(s)", nullptr, done));
  }
  UpdateSummary();
  UpdateButtons();
  // The signal is emitted after the status, summary and buttons are up to date.
  emit BatchFinished();
}

void CBatchWindow::ShowRow(int row) {
  const Row& data = rows_[static_cast<size_t>(row)];
  // set creates a cell on first use, right-aligning every column but Status. It rewrites the text
  // only when it changed, so frequent progress reports leave unchanged cells alone.
  const auto set = [this, row](Column column, const QString& text) {
    QTableWidgetItem* item = table_->item(row, column);
    if (item == nullptr) {
      item = new QTableWidgetItem;
      if (column != StatusColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(row, column, item);
    }
    if (item->text() != text) item->setText(text);
  };
  set(SeedColumn, QString::number(plan_.seeds[static_cast<size_t>(row)]));
  if (data.ended) {
    const experiment::BatchRecord& r = data.ended->record;
    // Interrupt and Error are tested before Solved, so a stopped or failed run reads that way
    // whatever Solved returns.
    QString status = r.stoppedBy == StopReason::Interrupt ? tr("Stopped")
                     : r.stoppedBy == StopReason::Error   ? tr("Ended by an error")
                     : r.Solved()                         ? tr("Solved")
                                                          : tr("Not solved");
    // kept is checked first, so a kept run never also shows as resumed. For example, resumed after
    // 40 gives "Not solved, resumed after generation 40".
    if (data.ended->kept) status = tr("%1, kept from an earlier batch").arg(status);
    else if (data.ended->resumedAfter > 0)
      status = tr("%1, resumed after generation %2").arg(status).arg(data.ended->resumedAfter);
    set(StatusColumn, status);
    set(GenerationsColumn, QString::number(r.generations));
    set(BestColumn, Fitness(r.bestFitness));
    set(SolvedColumn, r.Solved() ? QString::number(r.solutionGeneration) : QString());
    set(SecondsColumn, QString::number(r.seconds, 'f', 1));
  } else {
    set(StatusColumn, data.progress ? (finished_ ? tr("Stopped") : tr("Running"))
                                    : (finished_ ? tr("Not run") : tr("Waiting")));
    set(GenerationsColumn, data.progress ? QString::number(data.progress->generation) : QString());
    set(BestColumn, data.progress ? Fitness(data.progress->bestFitness) : QString());
    set(SolvedColumn, QString());
    set(SecondsColumn, QString());
  }
}

void CBatchWindow::UpdateSummary() {
  // As the command line sums up: every run that ran to its end, in the order of the seeds.
  std::vector<experiment::RunOutcome> outcomes;
  for (const Row& row : rows_)
    if (row.ended && row.ended->record.Finished()) outcomes.push_back(row.ended->record.Outcome());
  // The summary takes the population size, which the effort chart multiplies by generation and run
  // count.
  summary_ = experiment::Summarize(outcomes, plan_.environment.populationSize);
  // Trimmed so the text shows no trailing blank lines.
  summaryText_->setPlainText(SummaryText().trimmed());
  DrawCharts();
}

QString CBatchWindow::SummaryText() const {
  return QString::fromStdString(experiment::SummaryText(summary_, static_cast<int>(rows_.size()), false));
}

void CBatchWindow::DrawCharts() {
  const std::vector<double>& curve = summary_.successCurve;
  // Point i of the curve is drawn at generation i + 1, so the x axis runs from 1 to the curve's
  // size.
  const int last = static_cast<int>(curve.size());
  const auto generationAxis = [last](QChart& chart) {
    auto* axis = new QValueAxis;
    axis->setTitleText(tr("Generation"));
    SetGenerations(*axis, last);
    chart.addAxis(axis, Qt::AlignBottom);
    return axis;
  };
  // Each drawing starts from an empty chart: the axes' ranges follow the batch.
  const auto clear = [](QChart& chart) {
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
      chart.removeAxis(axis);
      // removeAxis hands the axis back to the caller, so each removed axis is deleted here.
      delete axis;
    }
  };

  QChart& success = *successChart_->chart();
  clear(success);
  QValueAxis* x = generationAxis(success);
  auto* y = new QValueAxis;
  y->setTitleText(tr("P(M, i)"));
  y->setRange(0, 1);
  y->setTickCount(6);
  y->setLabelFormat(QStringLiteral("%.1f"));
  success.addAxis(y, Qt::AlignLeft);
  auto* low = new QLineSeries;
  auto* high = new QLineSeries;
  auto* p = new QLineSeries;
  for (int i = 0; i < last; ++i) {
    const double share = curve[static_cast<size_t>(i)];
    // The share is turned back into a count for the interval: 0.3 of 10 runs gives 3 solved, and
    // lround absorbs any rounding in the stored share.
    const int solved = static_cast<int>(std::lround(share * summary_.runs));
    const std::optional<experiment::Interval> interval = experiment::WilsonInterval(solved, summary_.runs);
    // With no interval the band's edges sit at 0 for that generation.
    low->append(i + 1, interval ? interval->low : 0);
    high->append(i + 1, interval ? interval->high : 0);
    p->append(i + 1, share);
  }
  // The area is filled between high as the upper edge and low as the lower edge.
  auto* band = new QAreaSeries(high, low);
  // The band does not own its edges.
  high->setParent(band);
  low->setParent(band);
  band->setName(tr("95 % interval"));
  // The fill is the line's colour at alpha 60 of 255, so the band stays translucent beneath the
  // line.
  QColor fill(31, 119, 180, 60);
  band->setBrush(fill);
  band->setPen(QPen(fill.darker(), 0.5));
  success.addSeries(band);
  band->attachAxis(x);
  band->attachAxis(y);
  p->setName(tr("P(M, i)"));
  QPen pen(QColor(31, 119, 180));
  pen.setWidthF(2);
  p->setPen(pen);
  success.addSeries(p);
  p->attachAxis(x);
  p->attachAxis(y);

  QChart& effort = *effortChart_->chart();
  clear(effort);
  QValueAxis* ex = generationAxis(effort);
  auto* ey = new QValueAxis;
  ey->setTitleText(tr("Individuals"));
  ey->setLabelFormat(QStringLiteral("%.0f"));
  effort.addAxis(ey, Qt::AlignLeft);
  auto* line = new QLineSeries;
  line->setName(tr("I(M, i, z), z = %1").arg(summary_.z));
  QPen effortPen(QColor(214, 39, 40));
  effortPen.setWidthF(2);
  line->setPen(effortPen);
  double lowest = 0;
  double highest = 0;
  for (int i = 0; i < last; ++i) {
    const std::optional<int64_t> runs = experiment::RunsRequired(curve[static_cast<size_t>(i)], summary_.z);
    // Generations for which RunsRequired gives no value are left off the curve.
    if (!runs) continue;
    // I = M × (i + 1) × R. With M = 500, generation 10 and R = 4, that is 20000 individuals.
    const double individuals = static_cast<double>(summary_.populationSize) * (i + 1) * static_cast<double>(*runs);
    line->append(i + 1, individuals);
    // lowest starts at 0 and takes the first value, then the smallest; highest takes the largest.
    lowest = lowest == 0 ? individuals : std::min(lowest, individuals);
    highest = std::max(highest, individuals);
  }
  effort.addSeries(line);
  line->attachAxis(ex);
  line->attachAxis(ey);
  if (summary_.effort) {
    auto* minimum = new QScatterSeries;
    minimum->setName(tr("Minimum"));
    minimum->setMarkerSize(11);
    minimum->setColor(QColor(40, 40, 40));
    // effort->i is an index like the curve's, so the point is drawn at i + 1.
    minimum->append(summary_.effort->i + 1, summary_.effort->individuals);
    effort.addSeries(minimum);
    minimum->attachAxis(ex);
    minimum->attachAxis(ey);
  }
  // The first generations of a rare success need many times the minimum: the axis
  // keeps to the neighbourhood of the minimum, and the curve leaves the top beyond it.
  if (highest > 0) {
    // With lowest 20000 and highest 300000, the top is 105000 before nice numbers. With highest
    // 60000, the top is 63000.
    ey->setRange(0, std::min(highest, 5 * lowest) * 1.05);
    ey->applyNiceNumbers();
  } else {
    // With no point on the curve, a fixed 0 to 1 still gives the axis a range.
    ey->setRange(0, 1);
  }
  effort.setTitle(summary_.effort ? tr("Computational effort: %1 individuals at generation %2")
                                        .arg(summary_.effort->individuals, 0, 'f', 0)
                                        .arg(summary_.effort->i + 1)
                                  : tr("Individuals to process I(M, i, z): no run found a solution yet"));
}

void CBatchWindow::UpdateButtons() {
  const int row = SelectedRow();
  const bool ended = row >= 0 && rows_[static_cast<size_t>(row)].ended.has_value();
  // Open needs an ended run with a best Individual. Kept runs, and runs that left none, have
  // nothing to open.
  openButton_->setEnabled(ended && rows_[static_cast<size_t>(row)].ended->best != nullptr);
  // Replay also needs replayer_, which may be unset.
  replayButton_->setEnabled(ended && replayer_ != nullptr);
  // Saving waits for Finished, so the files hold the final rows and summary.
  saveCsvButton_->setEnabled(finished_);
  saveJsonButton_->setEnabled(finished_);
  stopButton_->setEnabled(IsRunning() && !stopAsked_);
}

int CBatchWindow::SelectedRow() const {
  const QList<QTableWidgetItem*> items = table_->selectedItems();
  // Selection is of single whole rows, so any selected item gives the row; -1 means nothing is
  // selected.
  return items.isEmpty() ? -1 : items.front()->row();
}

std::string CBatchWindow::CsvText() const {
  std::string csv = experiment::CsvHeader();
  // Rows go in seed order, and every ended run is included, stopped and kept ones too.
  for (const Row& row : rows_)
    if (row.ended) csv += experiment::CsvRow(row.ended->record);
  return csv;
}

std::string CBatchWindow::JsonLinesText() const {
  std::string lines;
  for (const Row& row : rows_)
    if (row.ended) lines += experiment::RecordJson(row.ended->record);
  // The summary line follows the records, counted over all the seeds.
  return lines + experiment::SummaryJson(summary_, static_cast<int>(rows_.size()));
}

bool CBatchWindow::SaveText(const QString& path, const std::string& text) {
  std::string error;
  if (SaveFileReplacing(QFile::encodeName(path).toStdString(), text, error)) return true;
  // The error text is read in the local 8-bit encoding.
  dialogs_.ShowMessage(this, tr("Could not write %1.\n\n%2").arg(path, QString::fromLocal8Bit(error.c_str())));
  return false;
}

bool CBatchWindow::SaveCsv(const QString& path) { return SaveText(path, CsvText()); }
bool CBatchWindow::SaveJsonLines(const QString& path) { return SaveText(path, JsonLinesText()); }

void CBatchWindow::AskAndSave(const QString& filter, const QString& suffix,
                              bool (CBatchWindow::*save)(const QString&)) {
  const QString path = dialogs_.ChooseSaveFile(this, filter, QStringLiteral("batch.") + suffix, suffix);
  // An empty path writes nothing.
  if (!path.isEmpty()) (this->*save)(path);
}

CIndividualViewDialog* CBatchWindow::OpenProgram(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  const Row& data = rows_[static_cast<size_t>(row)];
  // Returns null when the row has no ended run or no best Individual.
  if (!data.ended || !data.ended->best) return nullptr;
  // Owned by the main window when there is one, as the environment windows' viewers are.
  auto* viewer = new CIndividualViewDialog(dialogs_, parentWidget() != nullptr ? parentWidget() : this);
  viewer->SetIndividual(*data.ended->best, *document_);
  viewer->setWindowTitle(tr("%1 - seed %2").arg(viewer->windowTitle()).arg(data.ended->record.seed));
  viewer->show();
  return viewer;
}

bool CBatchWindow::ReplayRun(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || !rows_[static_cast<size_t>(row)].ended || !replayer_)
    return false;
  // The replayer gets the seed and the whole plan, and its result is returned as it is.
  return replayer_(rows_[static_cast<size_t>(row)].ended->record.seed, plan_);
}

void CBatchWindow::closeEvent(QCloseEvent* event) {
  // Closing a running batch asks first. No keeps the window and the batch going; yes lets the
  // close proceed, and the destructor then stops the runs.
  if (IsRunning() &&
      !dialogs_.AskYesNo(this, tr("The batch is still running. Stop it and close its window?"), false)) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace kelvor::ui
