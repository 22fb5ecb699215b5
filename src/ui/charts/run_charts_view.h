// The run charts: fitness, size and depth, the generation's fitness histogram and
// diversity over the generations of one environment window's run, as tabs, with the
// shown chart saved as PNG or SVG and the series as CSV. It follows a CRunSeries and
// redraws at most every 200 ms while something changed, so that a run pays for the
// charts a few times a second and not at every report.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "ui/charts/run_series.h"

class QBarCategoryAxis;
class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QTabWidget;
class QValueAxis;

namespace kelvor::ui {

class UserDialogs;

class CRunChartsView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRedrawIntervalMs = 200;
  static constexpr int kHistogramBins = 10;
  enum Chart { Fitness, SizeAndDepth, Histogram, Diversity, kChartCount };

  explicit CRunChartsView(UserDialogs& dialogs, QWidget* parent = nullptr);
  ~CRunChartsView() override;

  // The series shown; null shows empty charts.
  void ShowSeries(CRunSeries* series);
  CRunSeries* Series() const { return series_; }

  QChart* ChartOf(Chart chart) const;
  QChartView* ChartViewOf(Chart chart) const;
  void SetCurrentChart(Chart chart);
  Chart CurrentChart() const;

  // Draws the series as it is now (the chart in front; the others when they come to front).
  void Redraw();
  // How often the charts were drawn (for tests of the throttling).
  int RedrawCount() const { return redrawCount_; }

  // The shown chart as a picture, the series as CSV; false (with a message) when the file
  // cannot be written.
  bool SavePng(const QString& path);
  bool SaveSvg(const QString& path);
  bool SaveCsv(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildCharts();
  void RedrawIfChanged();
  void DrawChart(Chart chart);
  void DrawFitness();
  void DrawSizeAndDepth();
  void DrawHistogram();
  void DrawDiversity();
  // The series shown measures diversity while this is shown.
  void WantDiversity(bool wanted);
  void AskAndSave(const QString& filter, const QString& suffix, bool (CRunChartsView::*save)(const QString&));
  bool Failed(const QString& path);

  UserDialogs& dialogs_;
  QPointer<CRunSeries> series_;
  QTabWidget* tabs_;
  std::array<QChartView*, kChartCount> views_{};
  QLabel* caption_;
  // The charts' parts, made once; a redraw only gives them new points and ranges.
  struct {
    QValueAxis* x;
    QValueAxis* y;
    QLineSeries* best;
    QLineSeries* average;
    QLineSeries* worst;
    QLineSeries* bestSoFar;
    QLineSeries* threshold;
    QLineSeries* shrinkage;
  } fitness_{};
  struct {
    QValueAxis* x;
    QValueAxis* size;
    QValueAxis* depth;
    QLineSeries* averageSize;
    QLineSeries* maxSize;
    QLineSeries* averageDepth;
    QLineSeries* maxDepth;
  } size_{};
  struct {
    QBarCategoryAxis* x;
    QValueAxis* y;
    QBarSet* counts;
  } histogram_{};
  struct {
    QValueAxis* x;
    QValueAxis* y;
    QLineSeries* share;
    // The stretches after the first, when generations recorded while the charts were
    // closed lie between.
    std::vector<QLineSeries*> more;
  } diversity_{};
  QTimer timer_;
  uint64_t drawnRevision_ = UINT64_MAX;
  std::array<uint64_t, kChartCount> drawn_{};  // the revision each chart shows
  int redrawCount_ = 0;
};

}  // namespace kelvor::ui
