// A run in the desktop workbench's window, timed: opens an environment file in kelvor's
// main window (Qt's offscreen platform unless one is chosen), seeds the session's
// generator, and times Execute with a generation limit, as kelvor-cli run --seed N
// --max-generations G does headless. bench/window-bench compares the two.
//
//   window_run_bench [--charts | --charts-both] FILE.kvx SEED MAX-GENERATIONS [RUNS]
//
// --charts opens Simulation -> Run Charts first, so that the run also pays for them.
// --charts-both makes each run twice in turn, with the charts closed and open, and
// prints the fastest of each and their ratio: in turns, a machine's other work
// disturbs the two alike.
// Prints one line per run: the seconds of Execute, those of its run alone (the
// simulation with its painting, as kelvor-cli reports "seconds"), the final status and
// the longest time between two dispatches of window events during the run. Then, as a
// comparison that other work on the machine disturbs less, the processor time of
// Execute against that of the same preparation and run without a window (what
// kelvor-cli run does), in turns in this process.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <ctime>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdlib>
#include <string_view>

#include "document/environment_doc.h"
#include "engine/random.h"
#include "ui/run/process_random.h"
#include "engine/simulation.h"
#include "ui/shell/application.h"
#include "ui/shell/environment_frame.h"
#include "ui/shell/main_frame.h"
#include "ui/common/user_dialogs.h"

namespace {

class QuietDialogs final : public kelvor::ui::UserDialogs {
 public:
  void ShowMessage(QWidget*, const QString& text) override { QTextStream(stderr) << text << "\n"; }
  bool AskYesNo(QWidget*, const QString&, bool) override { return false; }
  kelvor::ui::SaveChoice AskSaveChanges(QWidget*, const QString&) override { return kelvor::ui::SaveChoice::Discard; }
  kelvor::ui::SaveChoice AskStoreChanges(QWidget*, const QString&) override { return kelvor::ui::SaveChoice::Discard; }
  QString ChooseOpenFile(QWidget*, const QString&) override { return QString(); }
  QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return QString(); }
  void ShowAbout(QWidget*) override {}
};

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Of every thread: the run tests fitness on threads of its own.
double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// kelvor-cli run's work without its output: prepare, seed, run with no display.
double HeadlessSeconds(const QString& file, uint32_t seed, int generations) {
  const double start = ThreadSeconds();
  kelvor::CEnvironmentDoc document;
  std::string error;
  kelvor::SilentMessageSink messages;
  if (!document.OpenFile(file.toStdString(), error) || !document.PrepareForRun(messages)) return 0;
  kelvor::RunDisplay display;
  kelvor::NullMessagePump pump;
  kelvor::ProcessRandom().Seed(seed);
  kelvor::Simulation simulation(kelvor::PreparedRunOf(document), display, pump, messages, kelvor::ProcessRandom());
  simulation.stopAfterGeneration = generations;
  simulation.Run();
  return ThreadSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  auto application = kelvor::ui::CreateApplication(argc, argv);
  const bool both = argc > 1 && std::string_view(argv[1]) == "--charts-both";
  const bool charts = argc > 1 && std::string_view(argv[1]) == "--charts";
  if (charts || both) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    QTextStream(stderr) << "usage: window_run_bench [--charts | --charts-both] FILE.kvx SEED MAX-GENERATIONS [RUNS]\n";
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  const auto seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const int generations = std::atoi(argv[3]);
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;

  QTemporaryDir settings;
  QuietDialogs dialogs;
  kelvor::ui::CMainFrame frame(dialogs, std::make_unique<QSettings>(settings.filePath(QStringLiteral("k.ini")),
                                                                      QSettings::IniFormat));
  frame.resize(1280, 800);
  frame.show();
  kelvor::ui::CEnvironmentFrame* window = frame.OpenEnvironmentFile(file);
  if (window == nullptr) return 1;
  if (charts) frame.findChild<QAction*>(QStringLiteral("actionRunCharts"))->trigger();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  kelvor::ui::CEnvironmentFormView* view = window->View();
  // Before every dispatch of events: the longest time between two of them, and when the
  // run began and ended (the simulation with its painting, without the preparation).
  QElapsedTimer sinceDispatch;
  qint64 longestGapMs = 0;
  kelvor::ui::RunPacing pacing;
  pacing.generationLimit = generations;
  pacing.beforeDispatch = [&] {
    if (sinceDispatch.isValid()) longestGapMs = std::max(longestGapMs, sinceDispatch.elapsed());
    sinceDispatch.start();
  };
  view->SetRunPacing(std::move(pacing));
  QElapsedTimer runClock;
  double runSeconds = 0;
  QObject::connect(view, &kelvor::ui::CEnvironmentFormView::RunStarted, [&] { runClock.start(); });
  QObject::connect(view, &kelvor::ui::CEnvironmentFormView::RunFinished,
                   [&] { runSeconds = static_cast<double>(runClock.nsecsElapsed()) / 1e9; });
  QTextStream out(stdout);
  if (both) {
    QAction* toggle = frame.findChild<QAction*>(QStringLiteral("actionRunCharts"));
    std::array<double, 2> wall{1e9, 1e9};
    std::array<double, 2> cpu{1e9, 1e9};
    for (int run = 0; run < runs; ++run) {
      for (size_t open = 0; open < 2; ++open) {
        if (frame.RunChartsDock()->isVisible() != (open == 1)) toggle->trigger();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        kelvor::ProcessRandom().Seed(seed);
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = ProcessSeconds();
        view->Execute();
        cpu[open] = std::min(cpu[open], ProcessSeconds() - cpuStart);
        wall[open] = std::min(wall[open], static_cast<double>(clock.nsecsElapsed()) / 1e9);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      }
    }
    out << QString::asprintf("fastest of %d: charts closed %.4f s (processor %.4f s), open %.4f s (processor "
                             "%.4f s); open/closed %.3f (processor %.3f)\n",
                             runs, wall[0], cpu[0], wall[1], cpu[1], wall[1] / wall[0], cpu[1] / cpu[0]);
    return 0;
  }
  double windowCpu = 1e9;
  double headlessCpu = 1e9;
  for (int run = 0; run < runs; ++run) {
    headlessCpu = std::min(headlessCpu, HeadlessSeconds(file, seed, generations));
    kelvor::ProcessRandom().Seed(seed);
    QElapsedTimer clock;
    clock.start();
    sinceDispatch.invalidate();
    longestGapMs = 0;
    const double cpuStart = ThreadSeconds();
    view->Execute();
    windowCpu = std::min(windowCpu, ThreadSeconds() - cpuStart);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    out << QString::asprintf("%.4f s  run %.4f s  ", seconds, runSeconds) << view->LastRunStatus()
        << "  longest gap between event dispatches " << longestGapMs << " ms\n";
    out.flush();
    // What a session does between runs: the window shows the run's end.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  out << QString::asprintf("processor time, fastest of %d: Execute %.4f s, without a window %.4f s, ratio %.2f\n",
                           runs, windowCpu, headlessCpu, windowCpu / headlessCpu);
  return 0;
}
