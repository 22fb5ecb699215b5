// The Batch Experiment window: its runs, summary and files are those of `kelvor-cli
// batch` for the same seeds; Stop leaves a sound state; a finished run opens in the
// viewer and replays as a single run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <functional>
#include <regex>

#include "engine/simulation.h"
#include "experiment/batch_records.h"
#include "ui/charts/run_series.h"
#include "ui/experiment/batch_dialog.h"
#include "ui/run/run_panel.h"
#include "ui/experiment/batch_window.h"
#include "ui/shell/environment_frame.h"
#include "ui/viewer/individual_view_dialog.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::ReadFile;
using testing::Workbench;

// What `kelvor-cli batch` prints with arguments.
QByteArray BatchCommandLine(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(KELVOR_CLI), QStringList{QStringLiteral("batch")} + arguments);
  EXPECT_TRUE(process.waitForFinished(-1));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

// The seconds a run took are the only figures that differ between two makings of it.
std::string WithoutSeconds(std::string text) {
  static const std::regex kCsv(R"(^(\d+,[^,]*,[^,]*,[^,]*,\d+,\d+,)[0-9.e+-]+,)", std::regex::multiline);
  static const std::regex kJson(R"("seconds":[0-9.e+-]+)");
  text = std::regex_replace(text, kCsv, "$1S,");
  return std::regex_replace(text, kJson, "\"seconds\":S");
}

bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Simulation -> Batch Experiment... with the dialog filled in.
CBatchWindow* StartBatch(Workbench& w, const QString& seeds, int jobs, int generationLimit) {
  w.dialogs.onDialog = [&](QDialog& dialog) {
    auto& batch = dynamic_cast<CBatchDialog&>(dialog);
    batch.SeedsEdit()->setText(seeds);
    batch.JobsBox()->setValue(jobs);
    batch.GenerationLimitBox()->setValue(generationLimit);
    batch.accept();
    return batch.result() == QDialog::Accepted;
  };
  QAction* action = w.Action("actionBatchExperiment");
  EXPECT_TRUE(action->isEnabled());
  action->trigger();
  return w.frame->findChild<CBatchWindow*>();
}

TEST(BatchWindow, ASmallBatchIsTheCommandLinesBatch) {
  Workbench w;
  const QString path = w.Copy("quartic");
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
  ASSERT_NE(frame, nullptr);
  CBatchWindow* window = StartBatch(w, QStringLiteral("1-4"), 2, 3);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsRunning());
  ASSERT_TRUE(WaitFor([window] { return !window->IsRunning(); }));
  EXPECT_EQ(window->Progress()->value(), 4);
  EXPECT_EQ(window->Table()->item(3, CBatchWindow::SeedColumn)->text(), QStringLiteral("4"));
  EXPECT_EQ(window->Table()->item(3, CBatchWindow::GenerationsColumn)->text(), QStringLiteral("3"));

  // The summary as the command line prints it (not to a terminal), the CSV it writes
  // and its JSON Lines, byte for byte.
  const QString csv = w.folder.filePath(QStringLiteral("cli.csv"));
  const QStringList arguments{path, QStringLiteral("--seeds"), QStringLiteral("1-4"), QStringLiteral("--jobs"),
                              QStringLiteral("2"), QStringLiteral("--max-generations"), QStringLiteral("3")};
  const QByteArray plain = BatchCommandLine(arguments + QStringList{QStringLiteral("--csv"), csv});
  const QByteArray summary = window->SummaryText().toUtf8();
  ASSERT_FALSE(summary.isEmpty());
  EXPECT_TRUE(plain.endsWith(summary)) << plain.toStdString() << "\n---\n" << summary.toStdString();
  EXPECT_TRUE(summary.contains("Computational effort")) << summary.toStdString();
  EXPECT_NE(WithoutSeconds(ReadFile(csv)), ReadFile(csv));
  EXPECT_EQ(WithoutSeconds(window->CsvText()), WithoutSeconds(ReadFile(csv)));
  const QString saved = w.folder.filePath(QStringLiteral("window.csv"));
  w.dialogs.saveFiles.push_back(saved);
  QPushButton* saveCsv = testing::Child<QPushButton>(window, QStringLiteral("batchSaveCsv"));
  ASSERT_TRUE(saveCsv->isEnabled());
  saveCsv->click();
  EXPECT_EQ(ReadFile(saved), window->CsvText());
  const QByteArray json = BatchCommandLine(arguments + QStringList{QStringLiteral("--json")});
  const QString savedJson = w.folder.filePath(QStringLiteral("window.jsonl"));
  ASSERT_TRUE(window->SaveJsonLines(savedJson));
  EXPECT_EQ(ReadFile(savedJson), window->JsonLinesText());
  EXPECT_EQ(WithoutSeconds(window->JsonLinesText()), WithoutSeconds(json.toStdString()));

  // The best program of a run in the viewer: the honor roll's first, as the record names it.
  const size_t row = 1;
  window->Table()->selectRow(static_cast<int>(row));
  CIndividualViewDialog* viewer = window->OpenProgram(static_cast<int>(row));
  ASSERT_NE(viewer, nullptr);
  viewer->ViewAsFunction();
  std::optional<experiment::BatchRecord> record;
  for (const QByteArray& line : json.split('\n'))
    if (auto read = experiment::RecordFromJson(line.toStdString()); read && read->seed == 2) record = read;
  ASSERT_TRUE(record) << json.toStdString();
  EXPECT_EQ(viewer->Text(), record->functionalList);
  viewer->close();

  // The run again as a single run, in the window it came from (its pages are unchanged).
  ASSERT_TRUE(window->ReplayRun(static_cast<int>(row)));
  EXPECT_EQ(w.frame->Frames().size(), 1);
  EXPECT_EQ(frame->View()->LastRunStatus().toStdString(), record->status);
  const std::vector<RunChartRow>& rows = CRunSeries::Of(*frame->findChild<CRunPanel*>())->Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().generation, record->generations);
  EXPECT_EQ(rows.back().evaluations, record->evaluations);
  EXPECT_TRUE(frame->View()->ReplayCommand().contains(QStringLiteral("--seed 2 --skip-draws 0 --max-generations 3")))
      << frame->View()->ReplayCommand().toStdString();

  // Once the pages differ from what the batch ran, the run goes in a new window that
  // holds what it ran; the changed window is left as it is.
  frame->findChild<QLineEdit*>(QStringLiteral("honorRollSize"))->setText(QStringLiteral("7"));
  ASSERT_TRUE(window->ReplayRun(static_cast<int>(row)));
  ASSERT_EQ(w.frame->Frames().size(), 2);
  CEnvironmentFrame* replay = w.frame->ActiveFrame();
  ASSERT_NE(replay, frame);
  EXPECT_EQ(replay->View()->LastRunStatus().toStdString(), record->status);
  EXPECT_EQ(CRunSeries::Of(*replay->findChild<CRunPanel*>())->Rows().back().evaluations, record->evaluations);
  EXPECT_EQ(frame->findChild<QLineEdit*>(QStringLiteral("honorRollSize"))->text(), QStringLiteral("7"));
  window->close();
}

TEST(BatchWindow, StopLeavesTheFinishedRunsSummedUp) {
  Workbench w;
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
  ASSERT_NE(frame, nullptr);
  // One run at a time: the first ends, then Stop comes during the second.
  CBatchWindow* window = StartBatch(w, QStringLiteral("1-3"), 1, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitFor([window] { return window->EndedRuns() >= 1 || !window->IsRunning(); }));
  window->Stop();
  EXPECT_FALSE(testing::Child<QPushButton>(window, QStringLiteral("batchStop"))->isEnabled());
  ASSERT_TRUE(WaitFor([window] { return !window->IsRunning(); }));

  const int finished = window->Summary().runs;
  EXPECT_GE(finished, 1);
  EXPECT_EQ(window->Progress()->value(), finished);
  EXPECT_TRUE(window->SummaryText().startsWith(QStringLiteral("\nRuns: %1 of 3 seeds finished\n").arg(finished)));
  // Every row says where its run stands; no row is left running.
  for (int row = 0; row < 3; ++row) {
    const QString status = window->Table()->item(row, CBatchWindow::StatusColumn)->text();
    EXPECT_TRUE(status == QLatin1String("Solved") || status == QLatin1String("Not solved") ||
                status == QLatin1String("Stopped") || status == QLatin1String("Not run"))
        << row << ": " << status.toStdString();
  }
  // The files hold the records of the runs that ended, the stopped one too, as the
  // command line's after a stop signal.
  const std::string csv = window->CsvText();
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + window->EndedRuns());
  EXPECT_TRUE(testing::Child<QPushButton>(window, QStringLiteral("batchSaveJsonLines"))->isEnabled());
  // The environment window can run again.
  EXPECT_TRUE(w.Action("actionExecute")->isEnabled());
  window->close();
}

TEST(BatchWindow, AnOutputFolderKeepsTheRunsForTheNextBatch) {
  Workbench w;
  const QString path = w.Copy("quartic");
  ASSERT_NE(w.frame->OpenEnvironmentFile(path), nullptr);
  const QString folder = w.folder.filePath(QStringLiteral("runs"));
  const auto start = [&](const QString& seeds) {
    w.dialogs.onDialog = [&](QDialog& dialog) {
      auto& batch = dynamic_cast<CBatchDialog&>(dialog);
      batch.SeedsEdit()->setText(seeds);
      batch.JobsBox()->setValue(2);
      batch.GenerationLimitBox()->setValue(2);
      batch.FolderEdit()->setText(folder);
      batch.accept();
      return true;
    };
    w.Action("actionBatchExperiment")->trigger();
    CBatchWindow* window = w.frame->findChild<CBatchWindow*>();
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(window != nullptr && WaitFor([window] { return !window->IsRunning(); }));
    return window;
  };
  CBatchWindow* first = start(QStringLiteral("1-2"));
  ASSERT_NE(first, nullptr);
  for (const char* name : {"environment.json", "seed-1.jsonl", "seed-1.run.json", "seed-2.jsonl", "seed-2.run.json"})
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + QLatin1String(name))) << name;
  const std::string kept = ReadFile(folder + QStringLiteral("/seed-1.jsonl"));
  delete first;

  // Started again with the folder, the batch makes only the run it lacks.
  CBatchWindow* second = start(QStringLiteral("1-3"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Table()->item(0, CBatchWindow::StatusColumn)->text().contains(QStringLiteral("kept")), true);
  EXPECT_FALSE(second->Table()->item(2, CBatchWindow::StatusColumn)->text().contains(QStringLiteral("kept")));
  EXPECT_EQ(second->Summary().runs, 3);
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/seed-1.jsonl")), kept);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/seed-3.run.json")));
  // The command line trusts the folder the window filled: it makes no run.
  const QByteArray plain = BatchCommandLine({path, QStringLiteral("--seeds"), QStringLiteral("1-3"),
                                             QStringLiteral("--max-generations"), QStringLiteral("2"),
                                             QStringLiteral("--out"), folder});
  EXPECT_EQ(plain.count("kept from an earlier batch"), 3) << plain.toStdString();
  EXPECT_TRUE(plain.endsWith(second->SummaryText().toUtf8())) << plain.toStdString();
  delete second;
}

TEST(BatchWindow, TheDialogRefusesSeedsAsTheCommandLineDoes) {
  Workbench w;
  ASSERT_NE(w.frame->OpenEnvironmentFile(w.Copy("quartic")), nullptr);
  const struct {
    const char* seeds;
    const char* why;
  } cases[] = {
      {"5-1", "takes ranges from the lower seed to the higher"},
      {"1,2,1", "names the run of seed 1 twice"},
      {"one", "takes seeds as A-B or A,B,C"},
      {"0-1000000", "takes at most 1000000 seeds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seeds);
    w.dialogs.messages.clear();
    CBatchDialog dialog(w.dialogs, w.frame.get());
    dialog.SeedsEdit()->setText(QString::fromLatin1(c.seeds));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(w.dialogs.messages.front().contains(QLatin1String(c.why))) << w.dialogs.messages.front().toStdString();
  }
  // Cancelled, no window opens; the command waits while a run goes.
  w.dialogs.onDialog = nullptr;
  w.Action("actionBatchExperiment")->trigger();
  EXPECT_EQ(w.frame->findChild<CBatchWindow*>(), nullptr);
  EXPECT_EQ(w.dialogs.dialogsRun, 1);
}

}  // namespace
}  // namespace kelvor::ui
