#include "ui/application.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <clocale>
#include <cstring>
#include <vector>

#include "engine/random.h"
#include "ui/artwork.h"
#include "ui/main_frame.h"
#include "ui/screenshots.h"
#include "ui/user_dialogs.h"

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

constexpr const char* kUsage =
    "usage: kelvor [FILE.kvx]...\n"
    "       kelvor --screenshots DIR [EXAMPLES-DIR]\n"
    "Opens the environment files given; --screenshots writes pictures of the windows to DIR and ends.\n";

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
  std::unique_ptr<QApplication> application = CreateApplication(argc, argv);
  QTextStream err(stderr);

  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
    QTextStream(stdout) << kUsage;
    return 0;
  }
  if (arguments.contains(QStringLiteral("--version"))) {
    QTextStream(stdout) << "kelvor " KELVOR_VERSION "\n";
    return 0;
  }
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
