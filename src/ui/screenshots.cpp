/*
 * Drives the main window through a fixed tour and saves a PNG of it at each stop: startup, a new
 * environment, and each of the seven tab pages of the quartic and sextic examples. Dialogs are
 * replaced by ones that answer without a user, and settings go to a file in a temporary folder, so
 * the tour neither reads nor changes the user's own. The pictures are numbered in the order they
 * are taken.
 */
#include "ui/screenshots.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <array>

#include "ui/environment_frame.h"
#include "ui/main_frame.h"
#include "ui/user_dialogs.h"

namespace kelvor::ui {

namespace {

// Nobody is there to answer: messages go to the error stream, questions get the
// answer that changes nothing on disk.
class UnattendedDialogs final : public UserDialogs {
 public:
  explicit UnattendedDialogs(QTextStream& err) : err_(err) {}
  void ShowMessage(QWidget*, const QString& text) override { err_ << "kelvor: " << text << "\n"; }
  bool AskYesNo(QWidget*, const QString&, bool) override { return false; }
  SaveChoice AskSaveChanges(QWidget*, const QString&) override { return SaveChoice::Discard; }
  QString ChooseOpenFile(QWidget*, const QString&) override { return QString(); }
  QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return QString(); }
  void ShowAbout(QWidget*) override {}

 private:
  QTextStream& err_;
};

QString FindExamples(const QString& given) {
  QStringList candidates;
  if (!given.isEmpty()) return given;
  candidates << QDir::current().filePath(QStringLiteral("examples"))
             << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../../examples"))
             << QStringLiteral(KELVOR_EXAMPLES_DIR);
  for (const QString& candidate : candidates) {
    if (QFileInfo::exists(QDir(candidate).filePath(QStringLiteral("quartic.kvx")))) return candidate;
  }
  return QString();
}

void Settle() {
  // Several passes let events posted while handling earlier ones, such as layout and paint, finish
  // before a grab.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Names for tab pages 0 to 6, in the order SetCurrent takes them.
constexpr std::array<const char*, 7> kPageNames = {"identification", "parameters", "targets", "attributes",
                                                   "user-functions", "base-program", "fitness"};

}  // namespace

bool TakeScreenshots(const QString& dir, const QString& examplesDir, QTextStream& err) {
  const QString examples = FindExamples(examplesDir);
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
  frame.resize(1280, 800);
  frame.show();
  Settle();

  bool ok = true;
  int number = 0;
  const auto shoot = [&](const QString& name) {
    Settle();
    // When both examples open, the names run 01-startup.png, 02-new-environment.png,
    // 03-quartic-1-identification.png and on to 16-sextic-7-fitness.png.
    const QString path = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(++number, 2, 10, QLatin1Char('0')).arg(name));
    // A failed save marks the result false, but the tour goes on.
    if (!frame.grab().save(path)) {
      err << "kelvor: cannot write " << path << "\n";
      ok = false;
    }
  };

  shoot(QStringLiteral("startup"));
  CEnvironmentFrame* fresh = frame.NewEnvironment();
  shoot(QStringLiteral("new-environment"));
  fresh->close();
  for (const QString& example : {QStringLiteral("quartic"), QStringLiteral("sextic")}) {
    CEnvironmentFrame* window = frame.OpenEnvironmentFile(QDir(examples).filePath(example + QStringLiteral(".kvx")));
    // An example that fails to open marks the result false, and the other example is still taken.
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
  // Lets the closing of the last window be handled before returning.
  Settle();
  return ok;
}

}  // namespace kelvor::ui
