// The live statistics of a run, painted into the statistics area's picture: the status
// line, the progress bar, counters and timers, the previous generation's averages, the
// fitness of every Individual as a dot with the generation's best marked beside the
// plot, the best fitness so far, and the frame of the honor roll. The picture is the
// display's memory, so a covered window repaints exactly what was drawn.
//
// A run reports far more often than anyone can look: several reports per Individual,
// and an Individual may take a few microseconds. Reports that replace what their place
// shows (texts, bar, best values) are therefore only remembered, and drawn by Flush,
// which the message pump calls before the window repaints; a dot is set at once, and
// the plot's scrolling is done once per Flush. After a Flush the picture is the one
// that drawing every report in turn would have given.
#pragma once

#include <QFont>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <QStringList>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/simulation.h"
#include "experiment/seeded_run.h"

class QPainter;

namespace kelvor::ui {

class CStatisticsArea;

class CRunStatisticsDisplay final : public experiment::RunObserver {
 public:
  // The layout's rectangle: the whole picture.
  static constexpr int kLeft = 0, kTop = 0, kRight = 860, kBottom = 344;
  static constexpr int kMid = kLeft + (kRight - kLeft) / 2;
  // The plot: fitness f is drawn at y = kPlotZeroY - trunc(100 f).
  static constexpr int kPlotZeroY = kTop + 239;
  // Slots up to this are drawn at kLeft + 15 + slot; later ones scroll the plot.
  static constexpr int kPlotWidth = (kRight - 230) - (kLeft + 16);

  explicit CRunStatisticsDisplay(CStatisticsArea& area);

  // Lines shown in the free corner of the honor-roll panel from BeginRun on.
  void SetCornerLines(QStringList lines) { cornerLines_ = std::move(lines); }

  void BeginRun() override;
  void ShowStatus(const std::string& text) override;
  void ShowProgress(int done, int total) override;
  void ShowText(TextPlace place, const std::string& text) override;
  void BeginGeneration() override;
  void PlotFitness(int slot, double fitness) override;
  void ShowGenerationBest(double fitness) override;
  void ShowBestFitness(double fitness, bool highlighted) override;
  // The picture is kept all the time.
  void KeepPicture() override {}
  void EndRun() override;
  // The run's stop test: asked at every pump point (see experiment::RunObserver).
  void SetStopTest(std::function<bool()> test) { stopTest_ = std::move(test); }
  bool StopNow() override { return stopTest_ && stopTest_(); }

  // Draws what was reported since the last Flush and has the area repaint that part.
  void Flush();

  // The last status text.
  const std::string& Status() const { return status_; }

  // The row of a fitness in the plot and beside it, clamped to the plot; false for a
  // fitness that has no place (not a number).
  static bool PlotRow(double fitness, int& y);
  // The green of a fitness dot.
  static int DotGreen(double fitness);

 private:
  std::function<bool()> stopTest_;
  static constexpr size_t kPlaces = 9;
  struct PendingDot {
    int shiftBefore;  // scroll steps made before the dot was set
    int y;
    QRgb colour;
  };

  void DrawLayout(QPainter& painter);
  void DrawStatus(QPainter& painter);
  void DrawProgress(QPainter& painter);
  void DrawText(QPainter& painter, size_t place);
  void DrawGenerationBest(QPainter& painter);
  void DrawBestFitness(QPainter& painter);
  void FlushPlot();
  void SetDot(int x, int y, QRgb colour);
  void Touch(const QRect& rect) { touched_ += rect; }

  CStatisticsArea& area_;
  QStringList cornerLines_;
  QFont textFont_;
  QFont titleFont_;
  QFont valueFont_;
  QFont markerFont_;
  QFont statusFont_;
  QFont progressFont_;

  // What is to be drawn at the next Flush.
  bool statusPending_ = false;
  std::string status_;
  bool progressPending_ = false;
  int done_ = 0;
  int total_ = 1;
  std::array<bool, kPlaces> textPending_{};
  std::array<std::string, kPlaces> texts_;
  bool generationBestPending_ = false;
  double generationBest_ = 0;
  bool bestPending_ = false;
  double best_ = 0;
  bool bestHighlighted_ = false;
  bool plotTouched_ = false;
  int pendingShift_ = 0;
  std::vector<PendingDot> pendingDots_;
  QRegion touched_;  // picture area changed since the last Flush

  // What the picture shows, so that a report that changes nothing draws nothing.
  std::string shownStatus_;
  int shownProgressEnd_ = -1;
  QString shownProgressText_;
  std::array<std::string, kPlaces> shownTexts_;
  QString shownGenerationBest_;
  int shownGenerationBestRow_ = 0;
  QString shownBest_;
  bool shownBestHighlighted_ = false;
  // Whether anything is shown there yet.
  bool statusShown_ = false;
  bool generationBestShown_ = false;
  bool bestShown_ = false;
  std::array<bool, kPlaces> textShown_{};
};

}  // namespace kelvor::ui
