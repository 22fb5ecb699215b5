#include "ui/shell/application.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/random.h"
#include "ui/common/artwork.h"
#include "ui/run/process_random.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/screenshots.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv) {
  auto application = std::make_unique<QApplication>(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("Kelvor"));
  QApplication::setOrganizationName(QStringLiteral("Kelvor"));
  QApplication::setApplicationVersion(QStringLiteral(KELVOR_VERSION));
  QApplication::setWindowIcon(ApplicationIcon());
  return application;
}

namespace {

// --help prints both, in the form help2man reads: kelvor's manual page is made from them.
constexpr const char* kUsage =
    "Usage: kelvor [FILE.kvx]...\n"
    "  or:  kelvor --screenshots DIR [EXAMPLES-DIR]\n";
constexpr const char* kHelp =
    "Kelvor's desktop workbench: edit genetic-programming environments, run them with\n"
    "live statistics and read the best evolved programs. Opens the environment files\n"
    "given, each in its own window.\n"
    "\n"
    "Options:\n"
    "  --screenshots DIR [EXAMPLES-DIR]\n"
    "                      write pictures of the windows to DIR as PNG files and exit;\n"
    "                      uses Qt's offscreen platform unless another is chosen;\n"
    "                      EXAMPLES-DIR is the folder of examples to show (default:\n"
    "                      the shipped examples)\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME, are accepted too.\n";

bool HasArgument(int argc, char** argv, const char* wanted) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], wanted) == 0) return true;
  }
  return false;
}

}  // namespace

int RunKelvor(int argc, char** argv) {
  // Pictures are made without a screen unless a platform was chosen.
  if (HasArgument(argc, argv, "--screenshots") && !HasArgument(argc, argv, "-platform") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Answered before Qt starts, so that they work without a display.
  if (HasArgument(argc, argv, "--help") || HasArgument(argc, argv, "-h")) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (HasArgument(argc, argv, "--version")) {
    std::fputs("kelvor " KELVOR_VERSION "\n", stdout);
    return 0;
  }
  std::unique_ptr<QApplication> application = CreateApplication(argc, argv);
  QTextStream err(stderr);

  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  const qsizetype screenshots = arguments.indexOf(QStringLiteral("--screenshots"));
  if (screenshots >= 0) {
    if (screenshots + 1 >= arguments.size()) {
      err << kUsage;
      return 2;
    }
    const QString examples = screenshots + 2 < arguments.size() ? arguments[screenshots + 2] : QString();
    return TakeScreenshots(arguments[screenshots + 1], examples, err) ? 0 : 1;
  }
  for (const QString& argument : arguments) {
    if (argument.startsWith(QLatin1Char('-'))) {
      err << "kelvor: unknown option " << argument << "\n" << kUsage;
      return 2;
    }
  }

  // The session's one random stream is seeded now, at start-up; every run of the
  // session continues it.
  ProcessRandom();
  QtUserDialogs dialogs;
  CMainFrame frame(dialogs, std::make_unique<QSettings>());
  frame.resize(1280, 800);
  frame.show();
  for (const QString& file : arguments) frame.OpenEnvironmentFile(file);
  const int status = QApplication::exec();
  // On X11, Qt hands the clipboard and the selection the application owns to a
  // clipboard manager when it ends, and waits up to five seconds for one that does not
  // answer. Text left selected in a page is worth no wait (a copied replay command is
  // still handed over).
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard->supportsSelection() && clipboard->ownsSelection()) clipboard->clear(QClipboard::Selection);
  return status;
}

}  // namespace kelvor::ui
