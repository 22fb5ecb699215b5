// The run charts: what they record of a run is what `kelvor-cli run --json` reports for
// the same seed, they follow the window in front, and they save what they show.
#include <gtest/gtest.h>

#include <QChart>
#include <QCoreApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QProcess>
#include <cmath>

#include "engine/random.h"
#include "ui/charts/run_charts_view.h"
#include "ui/charts/run_series.h"
#include "ui/run/process_random.h"
#include "ui/run/run_panel.h"
#include "ui/shell/environment_frame.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::Workbench;

// Every generation event of `kelvor-cli run ... --json`.
QList<QJsonObject> GenerationEvents(const QStringList& arguments) {
  // Runs the command line to the end and keeps only its "generation" events, in the order printed,
  // so the list is the reference each chart row is compared with, one event per row.
  QProcess process;
  process.start(QStringLiteral(KELVOR_CLI), arguments);
  // A timeout of -1 waits as long as the run takes, so a long run is never cut short, but a run
  // that hangs also hangs the test.
  EXPECT_TRUE(process.waitForFinished(-1));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  QList<QJsonObject> events;
  // Standard output is read as one JSON object per line; the empty piece after the final newline,
  // or any line that does not parse, gives an empty object whose "event" is empty, so the filter
  // drops it.
  for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
    const QJsonObject event = QJsonDocument::fromJson(line).object();
    if (event[QStringLiteral("event")].toString() == QLatin1String("generation")) events << event;
  }
  return events;
}

// Returns the first series of the chart with this name, or null when no series has the name or
// when that series is not a line series, since qobject_cast gives null on a type mismatch.
QLineSeries* Line(QChart* chart, const QString& name) {
  for (QAbstractSeries* series : chart->series()) {
    if (series->name() == name) return qobject_cast<QLineSeries*>(series);
  }
  return nullptr;
}

// The window's run and the command line's run both use seed 11, so every figure the command line
// reports must match the recorded row exactly, doubles included.
TEST(RunCharts, TheSeriesOfARunAreTheCommandLinesStatisticsAndSaveAsCsv) {
  Workbench w;
  const QString path = w.Copy("quartic");
  ProcessRandom().Seed(11);
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
  ASSERT_NE(frame, nullptr);
  w.Action("actionRunCharts")->trigger();
  CRunChartsView* charts = w.frame->RunCharts();
  ASSERT_TRUE(w.frame->RunChartsDock()->isVisible());
  ASSERT_NE(charts->Series(), nullptr);

  // The count is taken just before Execute, so only redraws during the run are counted; for
  // example, a 1000 ms run with a 250 ms interval would allow at most 3 + 4 = 7.
  const int before = charts->RedrawCount();
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(frame->View()->Execute());
  // The charts redraw on their timer, not at every report: a handful of times a second.
  EXPECT_LE(charts->RedrawCount() - before, 3 + clock.elapsed() / CRunChartsView::kRedrawIntervalMs);

  // No --skip-draws here: the process random source was seeded with 11 before the file was opened,
  // and the rows must match a fresh seed-11 run.
  const QList<QJsonObject> expected =
      GenerationEvents({QStringLiteral("run"), path, QStringLiteral("--seed"), QStringLiteral("11"),
                        QStringLiteral("--json")});
  const std::vector<RunChartRow>& rows = charts->Series()->Rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(expected.size()));
  // At least two rows are needed for the check that seconds never decrease to compare anything.
  ASSERT_GT(rows.size(), 1U);
  // Stays 0 if no generation is in shrinkage mode; otherwise the check at the end of the loop
  // keeps the first shrinking generation only.
  int shrinkageStart = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const QJsonObject& e = expected[static_cast<qsizetype>(i)];
    const RunChartRow& r = rows[i];
    EXPECT_EQ(r.generation, e[QStringLiteral("generation")].toInt());
    EXPECT_EQ(r.shrinking, e[QStringLiteral("mode")].toString() == QLatin1String("Shrinkage"));
    EXPECT_EQ(r.best, e[QStringLiteral("bestOfGeneration")].toDouble());
    EXPECT_EQ(r.average, e[QStringLiteral("averageFitness")].toDouble());
    EXPECT_EQ(r.bestSoFar, e[QStringLiteral("bestEver")].toDouble());
    EXPECT_EQ(r.averageSize, e[QStringLiteral("averageSize")].toDouble());
    EXPECT_EQ(r.maxSize, e[QStringLiteral("maxSize")].toInt());
    EXPECT_EQ(r.averageDepth, e[QStringLiteral("averageDepth")].toDouble());
    EXPECT_EQ(r.maxDepth, e[QStringLiteral("maxDepth")].toInt());
    // The figures the command line does not report are at least consistent with it.
    EXPECT_LE(r.worst, r.average);
    // The charts are open for the whole run, so every row has a measured diversity, which must lie
    // in (0, 1].
    EXPECT_GT(r.diversity, 0);
    EXPECT_LE(r.diversity, 1);
    if (i > 0) {
      EXPECT_GE(r.seconds, rows[i - 1].seconds);
    }
    if (r.shrinking && shrinkageStart == 0) shrinkageStart = r.generation;
  }
  EXPECT_EQ(charts->Series()->ShrinkageStart(), shrinkageStart);
  // The last generation's histogram holds the whole population, its worst the lowest.
  const std::vector<double>& last = charts->Series()->GenerationFitness();
  // The histogram of the last generation has one value per individual of the held population, and
  // its lowest value is the last row's worst.
  EXPECT_EQ(last.size(), frame->View()->HeldSimulation()->Population().size());
  EXPECT_EQ(*std::min_element(last.begin(), last.end()), rows.back().worst);

  // What the chart shows once the run has returned is the series.
  QCoreApplication::processEvents();
  // Once the run has returned and events are processed, the "Best" line has one point per row, and
  // its last point is (last generation, its best).
  QLineSeries* best = Line(charts->ChartOf(CRunChartsView::Fitness), QStringLiteral("Best"));
  ASSERT_NE(best, nullptr);
  ASSERT_EQ(best->count(), static_cast<int>(rows.size()));
  EXPECT_EQ(best->at(best->count() - 1), QPointF(rows.back().generation, rows.back().best));

  const QString csvPath = w.folder.filePath(QStringLiteral("run.csv"));
  // The queued file name answers the save dialog, so the button click writes to csvPath without a
  // prompt.
  w.dialogs.saveFiles.push_back(csvPath);
  ASSERT_NE(charts->findChild<QPushButton*>(QStringLiteral("runChartsSaveCsv")), nullptr);
  charts->findChild<QPushButton*>(QStringLiteral("runChartsSaveCsv"))->click();
  QFile csv(csvPath);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // Trimming drops the final newline, leaving the header plus one line per row.
  const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(rows.size() + 1));
  EXPECT_EQ(lines[0], "generation,best,average,worst,best so far,average size,max size,average depth,max depth,"
                      "diversity,evaluations,seconds");
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const QList<QByteArray> fields = lines[static_cast<qsizetype>(i + 1)].split(',');
    // Twelve fields, as in the header; the seconds column is only counted, not compared.
    ASSERT_EQ(fields.size(), 12);
    const QJsonObject& e = expected[static_cast<qsizetype>(i)];
    EXPECT_EQ(fields[0].toInt(), e[QStringLiteral("generation")].toInt());
    EXPECT_EQ(fields[1].toDouble(), e[QStringLiteral("bestOfGeneration")].toDouble());
    EXPECT_EQ(fields[2].toDouble(), e[QStringLiteral("averageFitness")].toDouble());
    // Worst, diversity and evaluations are not in the command line's events, so these columns are
    // compared with the recorded rows instead.
    EXPECT_EQ(fields[3].toDouble(), rows[i].worst);
    EXPECT_EQ(fields[4].toDouble(), e[QStringLiteral("bestEver")].toDouble());
    EXPECT_EQ(fields[5].toDouble(), e[QStringLiteral("averageSize")].toDouble());
    EXPECT_EQ(fields[6].toInt(), e[QStringLiteral("maxSize")].toInt());
    EXPECT_EQ(fields[7].toDouble(), e[QStringLiteral("averageDepth")].toDouble());
    EXPECT_EQ(fields[8].toInt(), e[QStringLiteral("maxDepth")].toInt());
    EXPECT_EQ(fields[9].toDouble(), rows[i].diversity);
    EXPECT_EQ(fields[10].toLongLong(), rows[i].evaluations);
  }
  // A successful save raises no message.
  EXPECT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
}

TEST(RunCharts, TheyFollowTheWindowInFrontAndSaveTheShownChart) {
  Workbench w;
  ProcessRandom().Seed(3);
  // This run happens before the charts are opened, and its rows are still recorded for this frame.
  CEnvironmentFrame* run = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(run->View()->Execute());
  // Recorded with the charts closed, shown when they open.
  w.Action("actionRunCharts")->trigger();
  CRunChartsView* charts = w.frame->RunCharts();
  const CRunSeries* ranSeries = charts->Series();
  ASSERT_NE(ranSeries, nullptr);
  EXPECT_FALSE(ranSeries->Rows().empty());

  // The new window comes to the front, and the charts switch to its own empty series; bringing the
  // first window back restores the very same series object.
  CEnvironmentFrame* other = w.frame->NewEnvironment();
  ASSERT_NE(charts->Series(), nullptr);
  EXPECT_NE(charts->Series(), ranSeries);
  EXPECT_TRUE(charts->Series()->Rows().empty());
  w.frame->MdiArea()->setActiveSubWindow(run);
  EXPECT_EQ(charts->Series(), ranSeries);

  // Each chart to show, with the title that must appear in its SVG.
  const struct {
    CRunChartsView::Chart chart;
    const char* title;
  } shown[] = {{CRunChartsView::Fitness, "Fitness per generation"},
               {CRunChartsView::SizeAndDepth, "Tree size and depth"},
               {CRunChartsView::Histogram, "Fitness of generation"},
               {CRunChartsView::Diversity, "Diversity"}};
  for (const auto& c : shown) {
    SCOPED_TRACE(c.title);
    charts->SetCurrentChart(c.chart);
    // Both files are overwritten on each pass, so every check reads what the current chart just
    // saved.
    const QString png = w.folder.filePath(QStringLiteral("chart.png"));
    const QString svg = w.folder.filePath(QStringLiteral("chart.svg"));
    ASSERT_TRUE(charts->SavePng(png));
    ASSERT_TRUE(charts->SaveSvg(svg));
    const QImage picture(png);
    // The PNG has the chart view's size in pixels scaled by the image's device pixel ratio.
    EXPECT_EQ(picture.size(), charts->ChartViewOf(c.chart)->size() * picture.devicePixelRatio());
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(c.title));
  }
  // A file that cannot be written says so.
  EXPECT_FALSE(charts->SaveCsv(w.folder.filePath(QStringLiteral("missing/run.csv"))));
  // The failed SaveCsv into a folder that does not exist reports exactly one message.
  EXPECT_EQ(w.dialogs.messages.size(), 1);
  other->close();
}

TEST(RunCharts, DiversityIsMeasuredOnlyWhileTheChartsAreShown) {
  Workbench w;
  ProcessRandom().Seed(5);
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
  ASSERT_NE(frame, nullptr);
  // The series is read directly from the frame's run panel, so rows are checked whether or not the
  // charts are shown.
  CRunSeries* series = CRunSeries::Of(*frame->findChild<CRunPanel*>());
  QAction* toggle = w.Action("actionRunCharts");

  // Opened at generation 3, closed at 5, opened again at 7: the generations recorded
  // while closed have no diversity, and the chart draws no line across them.
  RunPacing pacing;
  pacing.generationLimit = 8;
  pacing.pumpIntervalMs = 0;
  std::vector<int> toggleAt{3, 5, 7};
  // Called before each dispatch; once the last recorded row is the generation before the next
  // toggle point, the dock is toggled and that point is dropped so it fires once, e.g. after
  // generation 2 the charts open before generation 3 is recorded.
  pacing.beforeDispatch = [&] {
    if (toggleAt.empty() || series->Rows().empty() || series->Rows().back().generation + 1 != toggleAt.front()) return;
    toggleAt.erase(toggleAt.begin());
    toggle->trigger();
  };
  frame->View()->SetRunPacing(std::move(pacing));
  frame->View()->Execute();
  frame->View()->SetRunPacing({});
  // All three toggles fired; open, close, open leaves the dock visible.
  ASSERT_TRUE(toggleAt.empty());
  ASSERT_TRUE(w.frame->RunChartsDock()->isVisible());
  const std::vector<RunChartRow>& rows = series->Rows();
  ASSERT_EQ(rows.size(), 8U);
  for (const RunChartRow& row : rows) {
    SCOPED_TRACE(row.generation);
    // Measured generations are 3 and 4, then 7 and 8; 1, 2, 5 and 6 hold NaN.
    const bool shown = (row.generation >= 3 && row.generation < 5) || row.generation >= 7;
    EXPECT_EQ(std::isnan(row.diversity), !shown);
    if (shown) {
      EXPECT_GT(row.diversity, 0);
      EXPECT_LE(row.diversity, 1);
    }
  }
  // In the CSV an unmeasured generation's diversity is left empty.
  const QList<QString> lines = series->Csv().trimmed().split(QLatin1Char('\n'));
  // Header plus eight rows; field 9 is diversity.
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines[1].split(QLatin1Char(','))[9], QString());
  EXPECT_EQ(lines[3].split(QLatin1Char(','))[9].toDouble(), rows[2].diversity);

  CRunChartsView* charts = w.frame->RunCharts();
  charts->SetCurrentChart(CRunChartsView::Diversity);
  // Redraw is called directly rather than waiting for the timer.
  charts->Redraw();
  const QList<QAbstractSeries*> lines2 = charts->ChartOf(CRunChartsView::Diversity)->series();
  // The gap at generations 5 and 6 splits the diversity into two lines instead of one line drawn
  // across it.
  ASSERT_EQ(lines2.size(), 2);
  EXPECT_EQ(qobject_cast<QLineSeries*>(lines2[0])->points(),
            (QList<QPointF>{{3, rows[2].diversity}, {4, rows[3].diversity}}));
  EXPECT_EQ(qobject_cast<QLineSeries*>(lines2[1])->points(),
            (QList<QPointF>{{7, rows[6].diversity}, {8, rows[7].diversity}}));

  // The dock closed, the next run measures nothing.
  toggle->trigger();
  ASSERT_FALSE(series->DiversityWanted());
  // A two-generation run, as the row count below confirms; its rows replace the earlier run's
  // eight.
  frame->View()->SetRunPacing(RunPacing{2});
  frame->View()->Execute();
  ASSERT_EQ(series->Rows().size(), 2U);
  EXPECT_TRUE(std::isnan(series->Rows().back().diversity));
}

}  // namespace
}  // namespace kelvor::ui
