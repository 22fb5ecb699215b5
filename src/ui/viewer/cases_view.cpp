/*
 * Runs every fitness case of one Individual and shows each case's arguments, target, branch result
 * and raw fitness term in a table beside a chart. SetPrograms runs the cases once through
 * RunEachFitnessCase, with BranchValue recording the root's value and, when the environment sets
 * no evaluation limit, CaseClock stopping a case that runs too long. The collected rows_ then feed
 * both FillTable, which also builds the tab-separated text, and DrawChart, so that the table and
 * the chart always show the same run.
 */
#include "ui/viewer/cases_view.h"

#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/values.h"
#include "engine/case_trace.h"
#include "language/evaluation_observer.h"
#include "ui/common/page_text.h"

namespace kelvor::ui {

namespace {

// Keeps the value the individual's branch gave last: the evaluations of its root.
class BranchValue final : public EvaluationObserver {
 public:
  explicit BranchValue(const ProgramNode* root) : root_(root) {}
  // Each Enter pushes whether its node is the root, so the matching Leave knows whether its value
  // is the root's. When the root is entered again inside itself, every finished root evaluation
  // overwrites last, and the outermost one, which leaves last, wins.
  void Enter(const ProgramNode& node, int64_t) override { open_.push_back(&node == root_); }
  void Leave(std::string_view value) override {
    // A Leave with no open Enter is ignored rather than popping an empty stack.
    if (open_.empty()) return;
    if (open_.back()) last = std::string(value);
    open_.pop_back();
  }
  void Refused(const ProgramNode& node, int64_t, Cut) override {
    // A refused root evaluation records the text TIMEOUTERROR in place of a value.
    if (&node == root_) last = "TIMEOUTERROR";
  }
  // The remaining events have no bearing on the branch's value and do nothing.
  void Assigned(std::string_view, bool, const std::string&, const std::string&) override {}
  void Declared(std::string_view, DataType, int) override {}
  void Iteration(const ProgramNode&, int64_t) override {}
  void Called(const ProgramNode&, int, const std::vector<std::pair<std::string, std::string>>&) override {}
  void Skipped(const ProgramNode&, CallSkipped) override {}
  void Returned(const ProgramNode&, int, const std::string&) override {}
  void Pushed(std::string_view, const std::string&, const std::string&, const std::string&) override {}
  void Popped(std::string_view, const std::string&, const std::string&, const std::string&) override {}

  std::string last;

 private:
  const ProgramNode* root_;
  std::vector<bool> open_;
};

// Cuts a case that has no evaluation limit once it has had its time.
class CaseClock final : public EvaluationWatch {
 public:
  // The clock starts at the first check rather than at construction, and Restart invalidates it,
  // so each case is timed from its own first check.
  bool StopNow() override {
    if (!clock_.isValid()) clock_.start();
    return clock_.elapsed() > CCasesView::kUnlimitedCaseMs;
  }
  void Restart() { clock_.invalidate(); }

 private:
  QElapsedTimer clock_;
};

// Accepts leading spaces and one '+', which from_chars rejects on its own, and ignores any
// characters after the number: " +2.5x" gives 2.5. Empty text, text with no number, infinities and
// NaN give nullopt.
std::optional<double> NumberOf(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin != end && *begin == ' ') ++begin;
  if (begin != end && *begin == '+') ++begin;
  double value = 0;
  const auto [ptr, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || ptr == begin || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

CCasesView::CCasesView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("casesView"));
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("casesSummary"));
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("casesTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  auto* chart = new QChart;
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart_ = new QChartView(chart, this);
  chart_->setObjectName(QStringLiteral("casesChart"));
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setMinimumSize(300, 240);
  split_ = new QSplitter(Qt::Horizontal, this);
  split_->addWidget(table_);
  split_->addWidget(chart_);
  split_->setStretchFactor(0, 0);
  split_->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(summary_);
  layout->addWidget(split_, 1);
}

CCasesView::~CCasesView() = default;

void CCasesView::SetPrograms(const PreparedRun& programs, const Individual& individual) {
  rows_.clear();
  filled_ = true;
  const Environment& env = *programs.environment;
  const int arguments = std::clamp(env.argumentCount, 1, kMaxArguments);
  AttributeStore store;
  // A single store, built from the individual's declarations, is handed to RunEachFitnessCase for
  // all the cases.
  CopyDeclarations(store, individual.attributes);
  BranchValue branch(individual.tree.get());
  CaseClock clock;
  // A maxEvaluations of 0 means no limit, and only then is the clock passed; a limited case relies
  // on its evaluation count to stop.
  const bool limited = env.maxEvaluations != 0;
  RunEachFitnessCase(programs, individual.tree.get(), store, &branch, limited ? nullptr : &clock,
                     [&](size_t c, const FitnessCaseOutcome& outcome, const AttributeStore&) {
                       const TargetRow& row = env.targetRows[c];
                       CaseRow shown;
                       // Copies only the first arguments values, so row.args must hold at least
                       // that many.
                       shown.arguments.assign(row.args.begin(), row.args.begin() + arguments);
                       shown.target = row.target;
                       // A case whose root never finished shows an empty result. The moved-from
                       // string is cleared next so that the following case starts from an empty
                       // one.
                       shown.result = std::move(branch.last);
                       shown.raw = outcome.raw;
                       shown.interrupted = outcome.interrupted;
                       rows_.push_back(std::move(shown));
                       branch.last.clear();
                       // Each case gets its own kUnlimitedCaseMs.
                       clock.Restart();
                     });
  double total = 0;
  for (const CaseRow& row : rows_) total += row.raw;
  const QString totalText = QString::fromStdString(FormatNumber(total));
  QString summary = rows_.size() == 1 ? tr("1 fitness case, raw fitness total %1").arg(totalText)
                                      : tr("%1 fitness cases, raw fitness total %2").arg(rows_.size()).arg(totalText);
  // Fewer rows than target rows means the run stopped at a cut case. The message takes
  // rows_.size() as that case's number: with 4 rows of 10, case 4 is named and cases 5 to 10 were
  // not run. The seconds use integer division.
  if (rows_.size() < env.targetRows.size())
    summary += tr("; case %1 was cut after %2 seconds, the rest not run").arg(rows_.size()).arg(kUnlimitedCaseMs / 1000);
  summary_->setText(summary);
  FillTable(arguments);
  DrawChart(env, arguments);
}

// Builds the header and every row twice: as table cells and as tab-separated lines in text_.
void CCasesView::FillTable(int arguments) {
  QStringList headers{tr("Case")};
  std::string header = "Case";
  for (int n = 0; n < arguments; ++n) {
    headers << QStringLiteral("&") + QString::fromLatin1(kArgumentNames[n]);
    header += std::string("\t&") + kArgumentNames[n];
  }
  headers << tr("&Target") << tr("Result") << tr("Raw fitness term");
  header += "\t&Target\tResult\tRaw fitness term\n";
  text_ = header;
  table_->clear();
  table_->setColumnCount(static_cast<int>(headers.size()));
  table_->setHorizontalHeaderLabels(headers);
  table_->setRowCount(static_cast<int>(rows_.size()));
  table_->verticalHeader()->hide();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const CaseRow& row = rows_[i];
    const int r = static_cast<int>(i);
    QStringList cells{QString::number(i + 1)};
    for (const std::string& argument : row.arguments) cells << FromBytes(argument);
    cells << FromBytes(row.target) << FromBytes(row.result) << QString::fromStdString(FormatNumber(row.raw));
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // The case number (first column) and the raw term (last column) are right-aligned.
      if (column == 0 || column == cells.size() - 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(r, column, item);
    }
    // cells.size() - 2 is the Result column, so the tooltip marks the result of a cut case.
    if (row.interrupted) table_->item(r, static_cast<int>(cells.size()) - 2)->setToolTip(tr("The case was cut"));
    std::string line = std::to_string(i + 1);
    for (const std::string& argument : row.arguments) line += "\t" + argument;
    line += "\t" + row.target + "\t" + row.result + "\t" + FormatNumber(row.raw) + "\n";
    text_ += line;
  }
  table_->resizeColumnsToContents();
  // The table as wide as its columns (up to half the view), the chart the rest.
  int width = table_->frameWidth() * 2 + table_->verticalScrollBar()->sizeHint().width();
  for (int column = 0; column < table_->columnCount(); ++column) width += table_->columnWidth(column);
  // The total is the splitter's width or twice the table's width, whichever is larger, and the
  // table gets at most half of it. With a splitter 1000 wide, a 300-wide table gives 300 and 700,
  // while a 700-wide table gives a total of 1400, split 700 and 700.
  const int total = std::max(split_->width(), 2 * width);
  split_->setSizes({std::min(width, total / 2), total - std::min(width, total / 2)});
}

void CCasesView::DrawChart(const Environment& env, int arguments) {
  QChart& chart = *chart_->chart();
  // Old series and axes are removed, and the axes deleted, so that repeated calls never stack axes
  // on the chart.
  chart.removeAllSeries();
  for (QAbstractAxis* axis : chart.axes()) {
    chart.removeAxis(axis);
    delete axis;
  }
  // Only numbers can be drawn: a target or result that is no number leaves its point out.
  const bool numeric = !env.targetRows.empty() && env.targetRows.front().targetType == DataType::Number;
  // Plots against the argument only when there is exactly one argument and it is numeric;
  // otherwise x is the case number, counted from 1.
  const bool byArgument = arguments == 1 && env.argumentCount <= 1 && !env.targetRows.empty() &&
                          env.targetRows.front().argTypes[0] == DataType::Number;
  if (!numeric) {
    chart.setTitle(tr("The targets are not numbers: no chart"));
    return;
  }
  chart.setTitle(byArgument ? tr("Target and result against &%1").arg(QString::fromLatin1(kArgumentNames[0]))
                            : tr("Target and result by case"));
  QList<QPointF> targets, results;
  // widen replaces these starting bounds with the first point, so 0 to 1 remains only when no
  // point could be drawn.
  double xLow = 0, xHigh = 1, yLow = 0, yHigh = 1;
  bool any = false;
  auto widen = [&](double x, double y) {
    if (!any) {
      xLow = xHigh = x;
      yLow = yHigh = y;
      any = true;
    }
    xLow = std::min(xLow, x);
    xHigh = std::max(xHigh, x);
    yLow = std::min(yLow, y);
    yHigh = std::max(yHigh, y);
  };
  for (size_t i = 0; i < rows_.size(); ++i) {
    const CaseRow& row = rows_[i];
    std::optional<double> x = static_cast<double>(i + 1);
    // When plotting by argument, a non-numeric argument drops both points of its case.
    if (byArgument) x = NumberOf(row.arguments[0]);
    if (!x) continue;
    if (const auto target = NumberOf(row.target)) {
      targets << QPointF(*x, *target);
      widen(*x, *target);
    }
    if (const auto result = NumberOf(row.result)) {
      results << QPointF(*x, *result);
      widen(*x, *result);
    }
  }
  auto byX = [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); };
  // Sorting by x makes the result line run left to right; the sort is stable, so points with equal
  // x keep their case order.
  std::stable_sort(targets.begin(), targets.end(), byX);
  std::stable_sort(results.begin(), results.end(), byX);
  auto* xAxis = new QValueAxis;
  xAxis->setTitleText(byArgument ? QStringLiteral("&") + QString::fromLatin1(kArgumentNames[0]) : tr("Case"));
  // A single point, or points that all share one x, leave xHigh equal to xLow; adding 1 gives the
  // axis a range, for example 1 to 2 for a single case.
  if (!(xHigh > xLow)) xHigh = xLow + 1;
  xAxis->setRange(xLow, xHigh);
  if (byArgument) xAxis->applyNiceNumbers();
  // Case numbers are labelled as whole numbers.
  if (!byArgument) xAxis->setLabelFormat(QStringLiteral("%d"));
  auto* yAxis = new QValueAxis;
  yAxis->setTitleText(tr("Value"));
  // Adds 5% above and below, or 1 when every y is equal: y from 0 to 10 becomes -0.5 to 10.5
  // before applyNiceNumbers rounds it.
  const double margin = yHigh > yLow ? (yHigh - yLow) * 0.05 : 1;
  yAxis->setRange(yLow - margin, yHigh + margin);
  yAxis->applyNiceNumbers();
  chart.addAxis(xAxis, Qt::AlignBottom);
  chart.addAxis(yAxis, Qt::AlignLeft);
  auto* target = new QScatterSeries;
  target->setName(tr("Target"));
  target->setMarkerSize(9);
  target->setColor(QColor(200, 60, 40));
  target->replace(targets);
  auto* result = new QLineSeries;
  result->setName(tr("Result"));
  QPen pen(QColor(0, 90, 200));
  pen.setWidthF(2);
  result->setPen(pen);
  result->replace(results);
  // The result is drawn twice, as a line and as dots with the same points and colour.
  auto* resultPoints = new QScatterSeries;
  resultPoints->setName(tr("Result"));
  resultPoints->setMarkerSize(5);
  resultPoints->setColor(QColor(0, 90, 200));
  resultPoints->replace(results);
  // Each series is added to the chart before its axes are attached, as QChart requires.
  for (QXYSeries* series : std::initializer_list<QXYSeries*>{result, resultPoints, target}) {
    chart.addSeries(series);
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
  }
  // One legend entry for the result.
  chart.legend()->markers(resultPoints).first()->setVisible(false);
}

}  // namespace kelvor::ui
