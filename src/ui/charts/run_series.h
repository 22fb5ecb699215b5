// The figures of a run, generation by generation, as the run charts show them: what the
// run reports (best, average, sizes, depths, evaluations) and what the charts add to it
// (the worst fitness, the share of distinct programs, the seconds since the start). One
// is kept beside each environment window's run panel, recording every run, so that the
// charts show a run that went while they were closed, and the last run afterwards.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/simulation.h"

namespace kelvor::ui {

class CRunPanel;

struct RunChartRow {
  int generation = 0;
  bool shrinking = false;  // tested in Shrinkage mode
  double best = 0;         // best of the generation
  double average = 0;
  double worst = 0;
  double bestSoFar = 0;
  double averageSize = 0;
  int maxSize = 0;
  double averageDepth = 0;
  int maxDepth = 0;
  // Distinct programs / population; NaN for a generation recorded while no chart showed
  // the series (hashing every tree costs a run about a tenth of its time).
  double diversity = std::numeric_limits<double>::quiet_NaN();
  int64_t evaluations = 0;
  double seconds = 0;  // since the run began
};

class CRunSeries final : public QObject, public RunDisplay {
  Q_OBJECT

 public:
  // The series of panel, made (and given to the panel to own) on first use; null while
  // the panel runs without one.
  static CRunSeries* Of(CRunPanel& panel);

  const std::vector<RunChartRow>& Rows() const { return rows_; }
  // The fitness of every Individual tested so far in the generation under test, or of
  // the last generation once its testing is done.
  const std::vector<double>& GenerationFitness() const { return fitness_; }
  // Fitness is good enough at 1 - threshold (the run's own test: |f - 1| < threshold).
  double FitnessThreshold() const { return threshold_; }
  // The first generation tested in Shrinkage mode; 0 when none was.
  int ShrinkageStart() const { return shrinkageStart_; }
  bool Running() const { return running_; }
  // Grows with every change, so that a chart redraws only when there is something new.
  uint64_t Revision() const { return revision_; }

  // The rows as CSV, with a header line; the header alone for no run.
  QString Csv() const;
  static QString EmptyCsv();

  void BeginRun() override;
  void BeginGeneration() override;
  void PlotFitness(int slot, double fitness) override;
  void ShowGenerationStatistics(const GenerationStatistics& statistics) override;
  void EndRun() override;

  explicit CRunSeries(CRunPanel& panel) : panel_(panel) {}

  // Whether the generations recorded from now on measure their diversity: while the
  // charts show this series.
  void SetDiversityWanted(bool wanted) { diversityWanted_ = wanted; }
  bool DiversityWanted() const { return diversityWanted_; }

  // The share of distinct trees in population (by their shape and node texts).
  static double Diversity(const std::vector<Individual>& population);

 signals:
  void RunEnded();

 private:
  CRunPanel& panel_;
  std::vector<RunChartRow> rows_;
  std::vector<double> fitness_;
  bool freshGeneration_ = false;  // fitness_ still holds the previous generation
  double threshold_ = 0;
  int shrinkageStart_ = 0;
  bool running_ = false;
  bool diversityWanted_ = false;
  uint64_t revision_ = 0;
  int64_t startNs_ = 0;
};

}  // namespace kelvor::ui
