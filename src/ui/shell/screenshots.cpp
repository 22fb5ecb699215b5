#include "ui/shell/screenshots.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <array>
#include <functional>

#include "engine/random.h"
#include "ui/run/process_random.h"
#include "engine/simulation.h"
#include "ui/charts/run_charts_view.h"
#include "ui/experiment/batch_dialog.h"
#include "ui/experiment/batch_window.h"
#include "ui/viewer/case_trace_view.h"
#include "ui/shell/environment_frame.h"
#include "ui/shell/help_window.h"
#include "ui/viewer/individual_view_dialog.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/shipped_files.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

namespace {

// Nobody is there to answer: messages go to the error stream, questions get the
// answer that changes nothing on disk.
class UnattendedDialogs final : public UserDialogs {
 public:
  explicit UnattendedDialogs(QTextStream& err) : err_(err) {}
  void ShowMessage(QWidget*, const QString& text) override {
    if (!quiet) err_ << "kelvor: " << text << "\n";
  }
  bool AskYesNo(QWidget*, const QString&, bool) override { return false; }
  SaveChoice AskSaveChanges(QWidget*, const QString&) override { return SaveChoice::Discard; }
  SaveChoice AskStoreChanges(QWidget*, const QString&) override { return SaveChoice::Discard; }
  QString ChooseOpenFile(QWidget*, const QString&) override { return QString(); }
  QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return QString(); }
  void ShowAbout(QWidget*) override {}
  // A dialog is filled by onDialog, or cancelled.
  bool RunDialog(QDialog& dialog) override { return onDialog && onDialog(dialog); }

  std::function<bool(QDialog&)> onDialog;
  bool quiet = false;  // the messages are expected: a picture shows what follows them

 private:
  QTextStream& err_;
};

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

constexpr std::array<const char*, 7> kPageNames = {"identification", "parameters", "targets", "attributes",
                                                   "user-functions", "base-program", "fitness"};

}  // namespace

bool TakeScreenshots(const QString& dir, const QString& examplesDir, QTextStream& err) {
  const QString examples = examplesDir.isEmpty() ? FindShippedFolder(ShippedFolder::Examples) : examplesDir;
  if (examples.isEmpty()) {
    err << "kelvor: cannot find the examples folder (give it after DIR)\n";
    return false;
  }
  if (!QDir().mkpath(dir)) {
    err << "kelvor: cannot create " << dir << "\n";
    return false;
  }
  // The pictures must not depend on, or change, the user's recent files.
  QTemporaryDir settingsDir;
  UnattendedDialogs dialogs(err);
  CMainFrame frame(dialogs, std::make_unique<QSettings>(settingsDir.filePath(QStringLiteral("kelvor.ini")),
                                                        QSettings::IniFormat));
  frame.SetExamplesFolder(examples);
  frame.resize(1280, 800);
  frame.show();
  Settle();

  bool ok = true;
  int number = 0;
  const auto shootWindow = [&](QWidget& window, const QString& name) {
    Settle();
    const QString path = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(++number, 2, 10, QLatin1Char('0')).arg(name));
    if (!window.grab().save(path)) {
      err << "kelvor: cannot write " << path << "\n";
      ok = false;
    }
  };
  const auto shoot = [&](const QString& name) { shootWindow(frame, name); };

  shoot(QStringLiteral("startup"));
  CEnvironmentFrame* fresh = frame.NewEnvironment();
  shoot(QStringLiteral("new-environment"));
  fresh->close();
  for (const QString& example : {QStringLiteral("quartic"), QStringLiteral("sextic")}) {
    CEnvironmentFrame* window = frame.OpenEnvironmentFile(QDir(examples).filePath(example + QStringLiteral(".kvx")));
    if (window == nullptr) {
      ok = false;
      continue;
    }
    for (int page = 0; page < static_cast<int>(kPageNames.size()); ++page) {
      window->View()->TabCtrl()->SetCurrent(page);
      shoot(example + QLatin1Char('-') + QString::number(page + 1) + QLatin1Char('-') +
            QLatin1String(kPageNames[static_cast<size_t>(page)]));
    }
    window->close();
  }

  // A compile error placed in the base program's editor, as Execute leaves it.
  if (CEnvironmentFrame* broken =
          frame.OpenEnvironmentFile(QDir(examples).filePath(QStringLiteral("factorial.kvx")))) {
    auto* program = broken->View()->findChild<QPlainTextEdit*>(QStringLiteral("baseProgram"));
    QString text = program->toPlainText();
    text.replace(QStringLiteral("&N := &N - 1;"), QStringLiteral("&N := &N - # 1;"));
    program->setPlainText(text);
    dialogs.quiet = true;
    broken->View()->Execute();
    dialogs.quiet = false;
    shoot(QStringLiteral("factorial-compile-error"));
    broken->close();
  } else {
    ok = false;
  }

  // The Targets page of a new environment after Import CSV of the shipped data set.
  CEnvironmentFrame* imported = frame.NewEnvironment();
  if (imported->View()->ImportCasesCsvFile(QDir(examples).filePath(QStringLiteral("noisy-plane.csv")))) {
    imported->View()->TabCtrl()->SetCurrent(2);
    shoot(QStringLiteral("targets-after-csv-import"));
  } else {
    ok = false;
  }
  imported->close();

  // A run of the quartic example: in progress, completed with its honor roll (of 12,
  // so that the paging buttons show), and one individual in each of the viewer's views.
  // A fixed seed makes the same pictures every time.
  ProcessRandom().Seed(1);
  CEnvironmentFrame* run = frame.OpenEnvironmentFile(QDir(examples).filePath(QStringLiteral("quartic.kvx")));
  if (run == nullptr) return false;
  CEnvironmentFormView* view = run->View();
  view->findChild<QLineEdit*>(QStringLiteral("honorRollSize"))->setText(QStringLiteral("12"));
  view->TabCtrl()->SetCurrent(1);
  // The observer is called before every dispatch; with no throttle that is once per
  // Individual tested, so half way through generation 3 is always the same moment.
  int callsInThirdGeneration = 0;
  bool shotDuringRun = false;
  RunPacing pacing;
  pacing.pumpIntervalMs = 0;
  pacing.beforeDispatch = [&] {
    const Simulation* simulation = view->HeldSimulation();
    if (shotDuringRun || simulation == nullptr || simulation->generations != 3) return;
    if (++callsInThirdGeneration == 250) {
      shotDuringRun = true;
      shoot(QStringLiteral("quartic-run-in-progress"));
    }
  };
  view->SetRunPacing(std::move(pacing));
  view->Execute();
  view->SetRunPacing({});
  if (!shotDuringRun) {
    err << "kelvor: the quartic run ended before its third generation\n";
    ok = false;
  }
  shoot(QStringLiteral("quartic-run-completed"));
  view->ShowNextHonorRollPage();
  shoot(QStringLiteral("quartic-run-honor-roll-page-2"));
  view->ShowPreviousHonorRollPage();
  if (CIndividualViewDialog* viewer = view->OpenHonorRollIndividual(1)) {
    shootWindow(*viewer, QStringLiteral("viewer-c-code"));
    viewer->ViewAsFunction();
    shootWindow(*viewer, QStringLiteral("viewer-function"));
    viewer->ViewAsTree();
    viewer->findChild<QTreeWidget*>(QStringLiteral("individualTree"))->expandAll();
    shootWindow(*viewer, QStringLiteral("viewer-tree"));
    viewer->ViewAsPortableC();
    shootWindow(*viewer, QStringLiteral("viewer-portable-c"));
    // The trace of the third case, at a step half way through, at the size of the
    // main window.
    viewer->resize(1280, 800);
    if (viewer->ViewTrace()) {
      auto* trace = viewer->findChild<CCaseTraceView*>(QStringLiteral("caseTrace"));
      trace->ShowCase(2);
      trace->ChooseStep(static_cast<int>(trace->CurrentTrace().steps.size() / 2));
      shootWindow(*viewer, QStringLiteral("viewer-trace"));
    } else {
      err << "kelvor: the viewer could not trace its individual\n";
      ok = false;
    }
    viewer->close();
  } else {
    err << "kelvor: the quartic run left no honor roll\n";
    ok = false;
  }

  // The manual: its contents, and F1 on the parameters page.
  CHelpWindow* help = frame.ShowHelp();
  shootWindow(*help, QStringLiteral("help-contents"));
  view->TabCtrl()->SetCurrent(1);
  frame.activateWindow();
  if (auto* f1 = frame.findChild<QAction*>(QStringLiteral("actionHelp"))) f1->trigger();
  shootWindow(*help, QStringLiteral("help-parameters-page"));
  help->close();

  // The run charts beside the same run again: during its fourth generation, and
  // afterwards each chart. They are drawn at once rather than on their timer, so that
  // the pictures do not depend on the machine's speed.
  if (QAction* charts = frame.findChild<QAction*>(QStringLiteral("actionRunCharts"))) charts->trigger();
  CRunChartsView* charts = frame.RunCharts();
  Settle();
  ProcessRandom().Seed(1);
  int callsInFourthGeneration = 0;
  bool chartsDuringRun = false;
  RunPacing chartsPacing;
  chartsPacing.pumpIntervalMs = 0;
  chartsPacing.beforeDispatch = [&] {
    const Simulation* simulation = view->HeldSimulation();
    if (chartsDuringRun || simulation == nullptr || simulation->generations != 4) return;
    if (++callsInFourthGeneration == 250) {
      chartsDuringRun = true;
      charts->Redraw();
      shoot(QStringLiteral("run-charts-during-run"));
    }
  };
  view->SetRunPacing(std::move(chartsPacing));
  view->Execute();
  view->SetRunPacing({});
  if (!chartsDuringRun) {
    err << "kelvor: the quartic run ended before its fourth generation\n";
    ok = false;
  }
  const std::array<std::pair<CRunChartsView::Chart, const char*>, 4> chartNames = {
      {{CRunChartsView::Fitness, "fitness"},
       {CRunChartsView::SizeAndDepth, "size"},
       {CRunChartsView::Histogram, "histogram"},
       {CRunChartsView::Diversity, "diversity"}}};
  for (const auto& [chart, name] : chartNames) {
    charts->SetCurrentChart(chart);
    charts->Redraw();
    shoot(QStringLiteral("run-charts-") + QLatin1String(name));
  }
  // The dock alone, as the manual shows it.
  charts->SetCurrentChart(CRunChartsView::Fitness);
  shootWindow(*frame.RunChartsDock(), QStringLiteral("run-charts-dock"));
  frame.RunChartsDock()->hide();

  // The best individual of that run: its cases with their chart, and its tree drawn, at
  // the size of the main window.
  if (CIndividualViewDialog* viewer = view->OpenHonorRollIndividual(1)) {
    viewer->resize(1280, 800);
    if (viewer->ViewCases()) {
      shootWindow(*viewer, QStringLiteral("viewer-cases"));
    } else {
      err << "kelvor: the viewer could not run its individual's cases\n";
      ok = false;
    }
    viewer->ViewTreePicture();
    shootWindow(*viewer, QStringLiteral("viewer-tree-picture"));
    viewer->close();
  }

  // A batch experiment of the quartic example: its dialog, and the window once the
  // batch has finished, with a run chosen.
  view->TabCtrl()->SetCurrent(0);
  dialogs.onDialog = [&](QDialog& dialog) {
    auto* batch = dynamic_cast<CBatchDialog*>(&dialog);
    if (batch == nullptr) return false;
    batch->SeedsEdit()->setText(QStringLiteral("1-12"));
    batch->JobsBox()->setValue(2);
    batch->GenerationLimitBox()->setValue(12);
    batch->show();
    shootWindow(*batch, QStringLiteral("batch-dialog"));
    batch->accept();
    return batch->result() == QDialog::Accepted;
  };
  if (CBatchWindow* batch = frame.BatchExperiment()) {
    batch->resize(1280, 800);
    QElapsedTimer waited;
    waited.start();
    while (batch->IsRunning() && waited.elapsed() < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(10);
    }
    if (batch->IsRunning()) {
      err << "kelvor: the batch experiment did not finish in two minutes\n";
      ok = false;
      batch->Stop();
    } else {
      batch->Table()->selectRow(2);
      shootWindow(*batch, QStringLiteral("batch-experiment"));
    }
    batch->close();
  } else {
    err << "kelvor: the batch experiment did not start\n";
    ok = false;
  }
  dialogs.onDialog = nullptr;

  run->close();
  Settle();
  return ok;
}

}  // namespace kelvor::ui
