/*
 * Shows a run's series in four tabbed charts and saves the chart in front as PNG or SVG, or the
 * run as CSV. Axes and series are built once in BuildCharts and only refilled afterwards. Redraw
 * stores the series revision in drawnRevision_ and draws just the current chart, and drawn_
 * records the revision each chart was last drawn at. RedrawIfChanged, run by the timer while
 * shown, on a tab change and on the series' RunEnded, redraws everything when the revision moved
 * and otherwise draws only a tab that is behind. The series is asked for diversity only while the
 * view is visible.
 */
#include "ui/charts/run_charts_view.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/charts/chart_parts.h"
#include "ui/charts/run_series.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

namespace {

// Series attach to the axis later, so it is added to the chart here first.
QValueAxis* Axis(QChart& chart, const QString& title, Qt::Alignment side) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  chart.addAxis(axis, side);
  return axis;
}

void SetRange(QValueAxis& axis, double low, double high) {
  // A flat or inverted span, such as low and high both 0.5, becomes 0.5 to 1.5; the negated test
  // also widens when a bound is NaN.
  if (!(high > low)) high = low + 1;
  axis.setRange(low, high);
}

// The series is added to the chart before it attaches to the axes; every line has a pen width of
// 2, and the style tells the reference lines apart.
QLineSeries* Line(QChart& chart, const QString& name, const QColor& colour, QAbstractAxis* x, QAbstractAxis* y,
                  Qt::PenStyle style = Qt::SolidLine) {
  auto* series = new QLineSeries;
  series->setName(name);
  QPen pen(colour);
  pen.setWidthF(2);
  pen.setStyle(style);
  series->setPen(pen);
  chart.addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
  return series;
}

}  // namespace

CRunChartsView::CRunChartsView(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("runChartsView"));
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("runChartsCaption"));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("runChartsTabs"));
  views_[Fitness] = NewChartView(QStringLiteral("fitnessChart"), tr("Fitness per generation"), 240);
  views_[SizeAndDepth] = NewChartView(QStringLiteral("sizeChart"), tr("Tree size and depth"), 240);
  views_[Histogram] = NewChartView(QStringLiteral("histogramChart"), tr("Fitness of the generation"), 240);
  views_[Diversity] = NewChartView(QStringLiteral("diversityChart"), tr("Diversity"), 240);
  // Tabs are added in Chart order, so a tab index equals its Chart value; CurrentChart, DrawChart
  // and AskAndSave's file names depend on this.
  tabs_->addTab(views_[Fitness], tr("Fitness"));
  tabs_->addTab(views_[SizeAndDepth], tr("Size"));
  tabs_->addTab(views_[Histogram], tr("Histogram"));
  tabs_->addTab(views_[Diversity], tr("Diversity"));

  auto* savePng = new QPushButton(tr("Save PNG..."), this);
  savePng->setObjectName(QStringLiteral("runChartsSavePng"));
  auto* saveSvg = new QPushButton(tr("Save SVG..."), this);
  saveSvg->setObjectName(QStringLiteral("runChartsSaveSvg"));
  auto* saveCsv = new QPushButton(tr("Save CSV..."), this);
  saveCsv->setObjectName(QStringLiteral("runChartsSaveCsv"));
  // Each button asks for a path through AskAndSave, which hands it to the matching Save member.
  connect(savePng, &QPushButton::clicked, this,
          [this] { AskAndSave(tr("PNG pictures (*.png)"), QStringLiteral("png"), &CRunChartsView::SavePng); });
  connect(saveSvg, &QPushButton::clicked, this,
          [this] { AskAndSave(tr("SVG pictures (*.svg)"), QStringLiteral("svg"), &CRunChartsView::SaveSvg); });
  connect(saveCsv, &QPushButton::clicked, this,
          [this] { AskAndSave(tr("CSV files (*.csv)"), QStringLiteral("csv"), &CRunChartsView::SaveCsv); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(savePng);
  buttons->addWidget(saveSvg);
  buttons->addWidget(saveCsv);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(caption_);
  layout->addWidget(tabs_, 1);
  layout->addLayout(buttons);

  // Axes and series must exist before the first Redraw fills them.
  BuildCharts();
  // UINT64_MAX marks every chart as not drawn at any revision the view has taken, so a tab shown
  // later is drawn.
  drawn_.fill(UINT64_MAX);
  connect(tabs_, &QTabWidget::currentChanged, this, &CRunChartsView::RedrawIfChanged);
  // The timer runs only while the view is shown; showEvent starts it and hideEvent stops it.
  timer_.setInterval(kRedrawIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &CRunChartsView::RedrawIfChanged);
  Redraw();
}

CRunChartsView::~CRunChartsView() = default;

void CRunChartsView::ShowSeries(CRunSeries* series) {
  if (series_ == series) return;
  // The old series is disconnected and stops measuring diversity, so it no longer signals this
  // view or does work for it.
  if (series_) {
    series_->disconnect(this);
    series_->SetDiversityWanted(false);
  }
  series_ = series;
  // The new series measures diversity only if the view is showing now.
  WantDiversity(isVisible());
  // Every chart is marked stale so tabs chosen later show the new series.
  drawn_.fill(UINT64_MAX);
  // The end of a run is drawn without waiting for the timer (which may be stopped), but
  // once the run has returned, so that the run does not wait for it.
  if (series_) {
    // Queued, so the redraw runs from the event loop after the run has returned rather than inside
    // the emit.
    connect(series_, &CRunSeries::RunEnded, this, &CRunChartsView::RedrawIfChanged, Qt::QueuedConnection);
  }
  Redraw();
}

QChart* CRunChartsView::ChartOf(Chart chart) const { return views_[chart]->chart(); }
QChartView* CRunChartsView::ChartViewOf(Chart chart) const { return views_[chart]; }
void CRunChartsView::SetCurrentChart(Chart chart) {
  tabs_->setCurrentIndex(chart);
  // The call draws the chosen chart if it is behind even when no tab-change signal came; after
  // one, it finds the chart drawn and does nothing.
  RedrawIfChanged();
}
// The cast relies on tabs being added in Chart order.
CRunChartsView::Chart CRunChartsView::CurrentChart() const { return static_cast<Chart>(tabs_->currentIndex()); }

void CRunChartsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Being shown turns diversity on and catches up before the timer's first tick.
  WantDiversity(true);
  RedrawIfChanged();
  timer_.start();
}

void CRunChartsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  WantDiversity(false);
  timer_.stop();
}

// With drawnRevision_ 7 and the series at 8 everything is redrawn; at 7, with the current tab
// drawn at 5, only that tab is drawn.
void CRunChartsView::RedrawIfChanged() {
  // No series counts as revision 0, the same value Redraw stores for it.
  const uint64_t revision = series_ ? series_->Revision() : 0;
  if (revision != drawnRevision_) {
    Redraw();
  } else if (drawn_[CurrentChart()] != drawnRevision_) {
    DrawChart(CurrentChart());
  }
}

void CRunChartsView::Redraw() {
  // The other tabs keep their older drawn_ entries, so they count as behind until chosen.
  drawnRevision_ = series_ ? series_->Revision() : 0;
  ++redrawCount_;
  if (!series_) {
    caption_->setText(tr("No run yet."));
  } else if (series_->Rows().empty()) {
    // Rows are still empty while the first generation is being tested.
    caption_->setText(series_->Running() ? tr("The run is testing its first generation.") : tr("No run yet."));
  } else {
    const int last = series_->Rows().back().generation;
    // The caption says running while the run goes on, and uses the singular for a single
    // generation.
    QString caption = series_->Running() ? tr("Generation %1 tested, running").arg(last)
                      : last == 1          ? tr("The last run: 1 generation")
                                           : tr("The last run: %1 generations").arg(last);
    // Only a positive start is reported.
    if (series_->ShrinkageStart() > 0) caption += tr("; Shrinkage from generation %1").arg(series_->ShrinkageStart());
    caption_->setText(caption);
  }
  // Only the chart in front is drawn; another is drawn when its tab is chosen.
  DrawChart(CurrentChart());
}

void CRunChartsView::DrawChart(Chart chart) {
  // Marked with the revision Redraw took, before the drawing itself.
  drawn_[chart] = drawnRevision_;
  switch (chart) {
    case Fitness: DrawFitness(); break;
    case SizeAndDepth: DrawSizeAndDepth(); break;
    case Histogram: DrawHistogram(); break;
    case Diversity: DrawDiversity(); break;
    // kChartCount is not a chart and draws nothing.
    case kChartCount: break;
  }
}

// The chart owns each axis and series added to it, so the pointers kept in fitness_, size_,
// histogram_ and diversity_ stay valid with the charts.
void CRunChartsView::BuildCharts() {
  QChart& f = *ChartOf(Fitness);
  fitness_.x = Axis(f, tr("Generation"), Qt::AlignBottom);
  fitness_.y = Axis(f, tr("Fitness"), Qt::AlignLeft);
  fitness_.best = Line(f, tr("Best"), QColor(0, 128, 0), fitness_.x, fitness_.y);
  fitness_.average = Line(f, tr("Average"), QColor(0, 90, 200), fitness_.x, fitness_.y);
  fitness_.worst = Line(f, tr("Worst"), QColor(200, 60, 40), fitness_.x, fitness_.y);
  fitness_.bestSoFar = Line(f, tr("Best so far"), QColor(0, 0, 0), fitness_.x, fitness_.y, Qt::DashLine);
  fitness_.threshold = Line(f, tr("Threshold"), QColor(140, 140, 140), fitness_.x, fitness_.y, Qt::DotLine);
  fitness_.shrinkage = Line(f, tr("Shrinkage"), QColor(170, 0, 170), fitness_.x, fitness_.y, Qt::DashDotLine);

  QChart& s = *ChartOf(SizeAndDepth);
  size_.x = Axis(s, tr("Generation"), Qt::AlignBottom);
  size_.size = Axis(s, tr("Nodes"), Qt::AlignLeft);
  // Size and depth share the x axis but have separate y axes, nodes on the left and depth on the
  // right, each ranged on its own in DrawSizeAndDepth.
  size_.depth = Axis(s, tr("Depth"), Qt::AlignRight);
  size_.averageSize = Line(s, tr("Average size"), QColor(0, 90, 200), size_.x, size_.size);
  size_.maxSize = Line(s, tr("Max size"), QColor(0, 90, 200), size_.x, size_.size, Qt::DashLine);
  size_.averageDepth = Line(s, tr("Average depth"), QColor(200, 100, 0), size_.x, size_.depth);
  size_.maxDepth = Line(s, tr("Max depth"), QColor(200, 100, 0), size_.x, size_.depth, Qt::DashLine);

  QChart& h = *ChartOf(Histogram);
  // The bar set and category axis are refilled in place by DrawHistogram; with one set the legend
  // is hidden.
  histogram_.counts = new QBarSet(tr("Individuals"));
  histogram_.counts->setColor(QColor(0, 128, 0));
  auto* bars = new QBarSeries;
  bars->append(histogram_.counts);
  bars->setBarWidth(0.9);
  h.addSeries(bars);
  histogram_.x = new QBarCategoryAxis;
  histogram_.x->setTitleText(tr("Fitness (lower edge of each bin)"));
  h.addAxis(histogram_.x, Qt::AlignBottom);
  bars->attachAxis(histogram_.x);
  histogram_.y = Axis(h, tr("Individuals"), Qt::AlignLeft);
  histogram_.y->setLabelFormat(QStringLiteral("%d"));
  bars->attachAxis(histogram_.y);
  h.legend()->setVisible(false);

  QChart& d = *ChartOf(Diversity);
  diversity_.x = Axis(d, tr("Generation"), Qt::AlignBottom);
  diversity_.y = Axis(d, tr("Share of distinct programs"), Qt::AlignLeft);
  // Diversity is a share, so this range is set once here and never changed when drawing.
  diversity_.y->setRange(0, 1);
  diversity_.share = Line(d, tr("Distinct programs"), QColor(0, 90, 200), diversity_.x, diversity_.y);
  d.legend()->setVisible(false);
}

void CRunChartsView::DrawFitness() {
  QList<QPointF> best, average, worst, bestSoFar, threshold, shrinkage;
  // The y range starts at 0 to 1 and only widens; non-finite values are still appended to the
  // lines but do not widen it.
  double low = 0, high = 1;
  int last = 1;
  if (series_) {
    for (const RunChartRow& row : series_->Rows()) {
      best << QPointF(row.generation, row.best);
      average << QPointF(row.generation, row.average);
      worst << QPointF(row.generation, row.worst);
      bestSoFar << QPointF(row.generation, row.bestSoFar);
      for (double f : {row.best, row.average, row.worst, row.bestSoFar}) {
        if (std::isfinite(f)) {
          low = std::min(low, f);
          high = std::max(high, f);
        }
      }
      last = row.generation;
    }
  }
  // The x axis is set first because the threshold line spans its min and max.
  SetGenerations(*fitness_.x, last);
  SetRange(*fitness_.y, low, high);
  if (series_) {
    // The line sits at 1 minus the threshold; a threshold of 0.95 puts it at 0.05.
    const double line = 1 - series_->FitnessThreshold();
    threshold << QPointF(fitness_.x->min(), line) << QPointF(fitness_.x->max(), line);
    // The shrinkage marker is a vertical line at its start generation, spanning the y range set
    // above.
    if (const int start = series_->ShrinkageStart(); start > 0)
      shrinkage << QPointF(start, fitness_.y->min()) << QPointF(start, fitness_.y->max());
  }
  fitness_.best->replace(best);
  fitness_.average->replace(average);
  fitness_.worst->replace(worst);
  fitness_.bestSoFar->replace(bestSoFar);
  fitness_.threshold->replace(threshold);
  fitness_.shrinkage->replace(shrinkage);
}

void CRunChartsView::DrawSizeAndDepth() {
  QList<QPointF> averageSize, maxSize, averageDepth, maxDepth;
  double sizeHigh = 1, depthHigh = 1;
  int last = 1;
  if (series_) {
    for (const RunChartRow& row : series_->Rows()) {
      averageSize << QPointF(row.generation, row.averageSize);
      maxSize << QPointF(row.generation, row.maxSize);
      averageDepth << QPointF(row.generation, row.averageDepth);
      maxDepth << QPointF(row.generation, row.maxDepth);
      // Only the maxima set the y ranges, since each average is at most its maximum.
      sizeHigh = std::max(sizeHigh, static_cast<double>(row.maxSize));
      depthHigh = std::max(depthHigh, static_cast<double>(row.maxDepth));
      last = row.generation;
    }
  }
  SetGenerations(*size_.x, last);
  SetRange(*size_.size, 0, sizeHigh);
  // Rounding may widen the range to tidy ticks; labels are then shown as whole numbers.
  size_.size->applyNiceNumbers();
  size_.size->setLabelFormat(QStringLiteral("%d"));
  SetRange(*size_.depth, 0, depthHigh);
  size_.depth->applyNiceNumbers();
  size_.depth->setLabelFormat(QStringLiteral("%d"));
  size_.averageSize->replace(averageSize);
  size_.maxSize->replace(maxSize);
  size_.averageDepth->replace(averageDepth);
  size_.maxDepth->replace(maxDepth);
}

void CRunChartsView::DrawHistogram() {
  // Fitness lies in [0, 1] for the usual formulas; others widen the bins' span.
  double low = 0, high = 1;
  std::vector<double> values;
  if (series_) {
    for (double f : series_->GenerationFitness()) {
      if (!std::isfinite(f)) continue;
      values.push_back(f);
      low = std::min(low, f);
      high = std::max(high, f);
    }
  }
  std::array<int, kHistogramBins> counts{};
  const double width = (high - low) / kHistogramBins;
  for (double f : values) {
    // A value at high computes index kHistogramBins and is clamped into the last bin; the clamp
    // also keeps rounding from leaving the range.
    const int bin = std::clamp(static_cast<int>((f - low) / width), 0, kHistogramBins - 1);
    ++counts[static_cast<size_t>(bin)];
  }
  QStringList labels;
  // Starting at 1 keeps the y range at least 0 to 1 when there are no individuals.
  int most = 1;
  QList<qreal> heights;
  for (int bin = 0; bin < kHistogramBins; ++bin) {
    heights << counts[static_cast<size_t>(bin)];
    most = std::max(most, counts[static_cast<size_t>(bin)]);
    // Each label is the bin's lower edge with one decimal, so bins 0.1 wide read 0.0, 0.1 and so
    // on.
    labels << QString::number(low + bin * width, 'f', 1);
  }
  // The categories are replaced only when the labels differ, which happens when the span changes.
  if (histogram_.x->categories() != labels) {
    histogram_.x->clear();
    histogram_.x->append(labels);
  }
  // The bar set is rebuilt only when it does not hold exactly kHistogramBins values, as at the
  // first draw; afterwards values are replaced in place.
  if (histogram_.counts->count() != kHistogramBins) {
    histogram_.counts->remove(0, histogram_.counts->count());
    histogram_.counts->append(heights);
  } else {
    for (int bin = 0; bin < kHistogramBins; ++bin) histogram_.counts->replace(bin, heights[bin]);
  }
  if (series_ && !series_->Rows().empty()) {
    // While the run goes on the title names the generation after the last row, so rows up to 12
    // give generation 13.
    const int generation = series_->Rows().back().generation + (series_->Running() ? 1 : 0);
    ChartOf(Histogram)->setTitle(tr("Fitness of generation %1").arg(generation));
  } else {
    ChartOf(Histogram)->setTitle(tr("Fitness of the generation"));
  }
  SetRange(*histogram_.y, 0, most);
  histogram_.y->applyNiceNumbers();
}

void CRunChartsView::DrawDiversity() {
  // One line per stretch of measured generations: none is drawn across the generations
  // recorded while the charts were closed.
  QList<QList<QPointF>> stretches{{}};
  int last = 1;
  if (series_) {
    for (const RunChartRow& row : series_->Rows()) {
      last = row.generation;
      // A NaN row opens a new stretch only when the current one has points, so a run of NaN rows
      // makes one gap; values at 1 to 3, NaN at 4 and 5, values at 6 and 7 give stretches {1, 2,
      // 3} and {6, 7}.
      if (std::isnan(row.diversity)) {
        if (!stretches.back().isEmpty()) stretches.append(QList<QPointF>());
        continue;
      }
      stretches.back() << QPointF(row.generation, row.diversity);
    }
  }
  // A trailing NaN leaves an empty last stretch, which is dropped; the first is kept even when
  // empty.
  if (stretches.size() > 1 && stretches.back().isEmpty()) stretches.removeLast();
  SetGenerations(*diversity_.x, last);
  diversity_.share->replace(stretches.front());
  QChart& chart = *ChartOf(Diversity);
  // Stretches after the first go to the lines in diversity_.more, grown or shrunk to one per
  // stretch; removed series are deleted because removing one gives its ownership back.
  const auto wanted = static_cast<size_t>(stretches.size() - 1);
  while (diversity_.more.size() > wanted) {
    chart.removeSeries(diversity_.more.back());
    delete diversity_.more.back();
    diversity_.more.pop_back();
  }
  while (diversity_.more.size() < wanted) {
    auto* line = new QLineSeries;
    // The extra lines copy the first line's pen, so all stretches look like one line.
    line->setPen(diversity_.share->pen());
    chart.addSeries(line);
    line->attachAxis(diversity_.x);
    line->attachAxis(diversity_.y);
    diversity_.more.push_back(line);
  }
  for (size_t i = 0; i < wanted; ++i) diversity_.more[i]->replace(stretches[static_cast<qsizetype>(i + 1)]);
}

void CRunChartsView::WantDiversity(bool wanted) {
  if (series_) series_->SetDiversityWanted(wanted);
}

// Shows the message and returns false, so each Save member can fail in one statement.
bool CRunChartsView::Failed(const QString& path) {
  dialogs_.ShowMessage(this, tr("Unable to write %1.").arg(path));
  return false;
}

bool CRunChartsView::SavePng(const QString& path) {
  // A stale current chart is redrawn first, so the picture shows the latest data.
  RedrawIfChanged();
  if (!views_[CurrentChart()]->grab().save(path, "PNG")) return Failed(path);
  return true;
}

bool CRunChartsView::SaveSvg(const QString& path) {
  RedrawIfChanged();
  QChartView* view = views_[CurrentChart()];
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(view->size());
  svg.setViewBox(QRect(QPoint(0, 0), view->size()));
  svg.setTitle(view->chart()->title());
  QPainter painter;
  // A painter that cannot begin means the SVG file could not be opened.
  if (!painter.begin(&svg)) return Failed(path);
  view->render(&painter);
  painter.end();
  // Painting reports no write error, so the file's existence afterwards is the only check that it
  // was written.
  if (!QFile::exists(path)) return Failed(path);
  return true;
}

bool CRunChartsView::SaveCsv(const QString& path) {
  QFile file(path);
  // Without a series the empty CSV is still written.
  const QByteArray text = (series_ ? series_->Csv() : CRunSeries::EmptyCsv()).toUtf8();
  // A failed open or a short write both count as failure.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) return Failed(path);
  return true;
}

void CRunChartsView::AskAndSave(const QString& filter, const QString& suffix,
                                bool (CRunChartsView::*save)(const QString&)) {
  const QString names[] = {QStringLiteral("fitness"), QStringLiteral("size"), QStringLiteral("histogram"),
                           QStringLiteral("diversity")};
  // CSV holds the whole run and is proposed as "run"; pictures are named after the chart in front,
  // indexed by its Chart value.
  const QString proposed = suffix == QLatin1String("csv") ? QStringLiteral("run") : names[CurrentChart()];
  const QString path = dialogs_.ChooseSaveFile(this, filter, proposed, suffix);
  // An empty path saves nothing.
  if (!path.isEmpty()) (this->*save)(path);
}

}  // namespace kelvor::ui
