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

#include "ui/charts/run_series.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

namespace {

// Empties a chart of what the last drawing put in it.
void Clear(QChart& chart) {
  chart.removeAllSeries();
  for (QAbstractAxis* axis : chart.axes()) {
    chart.removeAxis(axis);
    delete axis;
  }
}

QValueAxis* Axis(QChart& chart, const QString& title, Qt::Alignment side, double low, double high) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  if (!(high > low)) high = low + 1;
  axis->setRange(low, high);
  chart.addAxis(axis, side);
  return axis;
}

// Generations run from 1; a run of one generation still gets a span to draw on.
QValueAxis* GenerationAxis(QChart& chart, int last) {
  QValueAxis* axis = Axis(chart, QObject::tr("Generation"), Qt::AlignBottom, 1, std::max(last, 2));
  axis->setLabelFormat(QStringLiteral("%d"));
  axis->applyNiceNumbers();
  return axis;
}

QLineSeries* Line(QChart& chart, const QString& name, const QList<QPointF>& points, const QColor& colour,
                  QAbstractAxis* x, QAbstractAxis* y, Qt::PenStyle style = Qt::SolidLine) {
  auto* series = new QLineSeries;
  series->setName(name);
  series->replace(points);
  QPen pen(colour);
  pen.setWidthF(2);
  pen.setStyle(style);
  series->setPen(pen);
  chart.addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
  return series;
}

QChartView* NewChartView(const QString& objectName, const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setMargins(QMargins(4, 4, 4, 4));
  auto* view = new QChartView(chart);
  view->setObjectName(objectName);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(320, 240);
  return view;
}

}  // namespace

CRunChartsView::CRunChartsView(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("runChartsView"));
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("runChartsCaption"));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("runChartsTabs"));
  views_[Fitness] = NewChartView(QStringLiteral("fitnessChart"), tr("Fitness per generation"));
  views_[SizeAndDepth] = NewChartView(QStringLiteral("sizeChart"), tr("Tree size and depth"));
  views_[Histogram] = NewChartView(QStringLiteral("histogramChart"), tr("Fitness of the generation"));
  views_[Diversity] = NewChartView(QStringLiteral("diversityChart"), tr("Diversity"));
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

  timer_.setInterval(kRedrawIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &CRunChartsView::RedrawIfChanged);
  Redraw();
}

CRunChartsView::~CRunChartsView() = default;

void CRunChartsView::ShowSeries(CRunSeries* series) {
  if (series_ == series) return;
  if (series_) series_->disconnect(this);
  series_ = series;
  // The end of a run is drawn at once: the last picture should not wait for the timer.
  if (series_) connect(series_, &CRunSeries::RunEnded, this, &CRunChartsView::RedrawIfChanged);
  Redraw();
}

QChart* CRunChartsView::ChartOf(Chart chart) const { return views_[chart]->chart(); }
QChartView* CRunChartsView::ChartViewOf(Chart chart) const { return views_[chart]; }
void CRunChartsView::SetCurrentChart(Chart chart) { tabs_->setCurrentIndex(chart); }
CRunChartsView::Chart CRunChartsView::CurrentChart() const { return static_cast<Chart>(tabs_->currentIndex()); }

void CRunChartsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RedrawIfChanged();
  timer_.start();
}

void CRunChartsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

void CRunChartsView::RedrawIfChanged() {
  const uint64_t revision = series_ ? series_->Revision() : 0;
  if (revision != drawnRevision_) Redraw();
}

void CRunChartsView::Redraw() {
  drawnRevision_ = series_ ? series_->Revision() : 0;
  ++redrawCount_;
  if (!series_) {
    caption_->setText(tr("No run yet."));
  } else if (series_->Rows().empty()) {
    caption_->setText(series_->Running() ? tr("The run is testing its first generation.") : tr("No run yet."));
  } else {
    const int last = series_->Rows().back().generation;
    caption_->setText(series_->Running() ? tr("Generation %1, running").arg(last)
                                         : tr("The last run: %n generation(s)", nullptr, last));
  }
  DrawFitness();
  DrawSizeAndDepth();
  DrawHistogram();
  DrawDiversity();
}

void CRunChartsView::DrawFitness() {
  QChart& chart = *ChartOf(Fitness);
  Clear(chart);
  QList<QPointF> best, average, worst, bestSoFar;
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
  QValueAxis* x = GenerationAxis(chart, last);
  QValueAxis* y = Axis(chart, tr("Fitness"), Qt::AlignLeft, low, high);
  Line(chart, tr("Best of generation"), best, QColor(0, 128, 0), x, y);
  Line(chart, tr("Average"), average, QColor(0, 90, 200), x, y);
  Line(chart, tr("Worst"), worst, QColor(200, 60, 40), x, y);
  Line(chart, tr("Best so far"), bestSoFar, QColor(0, 0, 0), x, y, Qt::DashLine);
  if (series_) {
    const double threshold = 1 - series_->FitnessThreshold();
    Line(chart, tr("Threshold"), {QPointF(x->min(), threshold), QPointF(x->max(), threshold)}, QColor(140, 140, 140),
         x, y, Qt::DotLine);
    if (const int start = series_->ShrinkageStart(); start > 0) {
      Line(chart, tr("Shrinkage from %1").arg(start), {QPointF(start, y->min()), QPointF(start, y->max())},
           QColor(170, 0, 170), x, y, Qt::DashDotLine);
    }
  }
}

void CRunChartsView::DrawSizeAndDepth() {
  QChart& chart = *ChartOf(SizeAndDepth);
  Clear(chart);
  QList<QPointF> averageSize, maxSize, averageDepth, maxDepth;
  double sizeHigh = 1, depthHigh = 1;
  int last = 1;
  if (series_) {
    for (const RunChartRow& row : series_->Rows()) {
      averageSize << QPointF(row.generation, row.averageSize);
      maxSize << QPointF(row.generation, row.maxSize);
      averageDepth << QPointF(row.generation, row.averageDepth);
      maxDepth << QPointF(row.generation, row.maxDepth);
      sizeHigh = std::max(sizeHigh, static_cast<double>(row.maxSize));
      depthHigh = std::max(depthHigh, static_cast<double>(row.maxDepth));
      last = row.generation;
    }
  }
  QValueAxis* x = GenerationAxis(chart, last);
  QValueAxis* size = Axis(chart, tr("Nodes"), Qt::AlignLeft, 0, sizeHigh);
  size->applyNiceNumbers();
  QValueAxis* depth = Axis(chart, tr("Depth"), Qt::AlignRight, 0, depthHigh);
  depth->applyNiceNumbers();
  Line(chart, tr("Average size"), averageSize, QColor(0, 90, 200), x, size);
  Line(chart, tr("Max size"), maxSize, QColor(0, 90, 200), x, size, Qt::DashLine);
  Line(chart, tr("Average depth"), averageDepth, QColor(200, 100, 0), x, depth);
  Line(chart, tr("Max depth"), maxDepth, QColor(200, 100, 0), x, depth, Qt::DashLine);
}

void CRunChartsView::DrawHistogram() {
  QChart& chart = *ChartOf(Histogram);
  Clear(chart);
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
    const int bin = std::clamp(static_cast<int>((f - low) / width), 0, kHistogramBins - 1);
    ++counts[static_cast<size_t>(bin)];
  }
  auto* set = new QBarSet(tr("Individuals"));
  set->setColor(QColor(0, 128, 0));
  QStringList labels;
  int most = 1;
  for (int bin = 0; bin < kHistogramBins; ++bin) {
    *set << counts[static_cast<size_t>(bin)];
    most = std::max(most, counts[static_cast<size_t>(bin)]);
    labels << QString::number(low + bin * width, 'f', 2);
  }
  auto* bars = new QBarSeries;
  bars->append(set);
  bars->setBarWidth(0.9);
  chart.addSeries(bars);
  auto* x = new QBarCategoryAxis;
  x->setTitleText(tr("Fitness (from)"));
  x->append(labels);
  chart.addAxis(x, Qt::AlignBottom);
  bars->attachAxis(x);
  QValueAxis* y = Axis(chart, tr("Individuals"), Qt::AlignLeft, 0, most);
  y->setLabelFormat(QStringLiteral("%d"));
  y->applyNiceNumbers();
  bars->attachAxis(y);
  chart.legend()->setVisible(false);
}

void CRunChartsView::DrawDiversity() {
  QChart& chart = *ChartOf(Diversity);
  Clear(chart);
  QList<QPointF> share;
  int last = 1;
  if (series_) {
    for (const RunChartRow& row : series_->Rows()) {
      share << QPointF(row.generation, row.diversity);
      last = row.generation;
    }
  }
  QValueAxis* x = GenerationAxis(chart, last);
  QValueAxis* y = Axis(chart, tr("Share of distinct programs"), Qt::AlignLeft, 0, 1);
  Line(chart, tr("Distinct programs"), share, QColor(0, 90, 200), x, y);
}

bool CRunChartsView::Failed(const QString& path) {
  dialogs_.ShowMessage(this, tr("Unable to write %1.").arg(path));
  return false;
}

bool CRunChartsView::SavePng(const QString& path) {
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
  if (!painter.begin(&svg)) return Failed(path);
  view->render(&painter);
  painter.end();
  if (!QFile::exists(path)) return Failed(path);
  return true;
}

bool CRunChartsView::SaveCsv(const QString& path) {
  QFile file(path);
  const QByteArray text = (series_ ? series_->Csv() : CRunSeries::EmptyCsv()).toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) return Failed(path);
  return true;
}

void CRunChartsView::AskAndSave(const QString& filter, const QString& suffix,
                                bool (CRunChartsView::*save)(const QString&)) {
  const QString names[] = {QStringLiteral("fitness"), QStringLiteral("size"), QStringLiteral("histogram"),
                           QStringLiteral("diversity")};
  const QString proposed = suffix == QLatin1String("csv") ? QStringLiteral("run") : names[CurrentChart()];
  const QString path = dialogs_.ChooseSaveFile(this, filter, proposed, suffix);
  if (!path.isEmpty()) (this->*save)(path);
}

}  // namespace kelvor::ui
