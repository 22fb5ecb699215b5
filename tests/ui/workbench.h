/*
 * Test helpers that build a shown main frame wired to scripted dialogs and an ini settings file in
 * a per-fixture temporary folder, find its named widgets and actions, and copy examples into that
 * folder. When KELVOR_CLI is defined, they also run the command-line tool and parse its last
 * output line as JSON.
 */
#pragma once
// A main window for tests: scripted dialogs, settings in a folder of the test's own,
// and copies of the shipped examples.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QSettings>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ui/run/honor_roll_button.h"
#include "ui/shell/main_frame.h"
#include "ui/find_child.h"
#include "ui/scripted_dialogs.h"

namespace kelvor::ui::testing {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
inline std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The directory is pasted in at compile time, so Example("x") gives "<examples dir>/x.kvx".
inline QString Example(const char* name) {
  return QStringLiteral(KELVOR_EXAMPLES_DIR "/%1.kvx").arg(QLatin1String(name));
}

// The honor-roll button k (1 .. 5) of an environment window, and its arrows.
inline CHonorRollButton* HonorRollButton(const QObject* view, int k) {
  // Buttons are found by object name, e.g. k = 3 looks for "honorRoll3".
  return Child<CHonorRollButton>(view, QStringLiteral("honorRoll%1").arg(k));
}
inline QPushButton* PreviousButton(const QObject* view) {
  return Child<QPushButton>(view, QStringLiteral("honorRollPrevious"));
}
inline QPushButton* NextButton(const QObject* view) { return Child<QPushButton>(view, QStringLiteral("honorRollNext")); }

struct Workbench {
  // folder and dialogs are declared before frame, so they already exist when this initializer uses
  // them; reordering the fields would break it.
  Workbench() : frame(std::make_unique<CMainFrame>(dialogs, Settings())) {
    frame->resize(1280, 800);
    frame->show();
    QApplication::setActiveWindow(frame.get());
    QCoreApplication::processEvents();
  }
  std::unique_ptr<QSettings> Settings() const {
    return std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  }
  QAction* Action(const char* name) const {
    auto* action = frame->findChild<QAction*>(QLatin1String(name));
    // A missing action records a test failure, but the null is still returned.
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  QString Copy(const char* example) const {
    const QString path = folder.filePath(QLatin1String(example) + QStringLiteral(".kvx"));
    // QFile::copy does not overwrite an existing file and its result is ignored, so the path is
    // returned even if copying failed.
    QFile::copy(Example(example), path);
    return path;
  }
  QTemporaryDir folder;
  ScriptedDialogs dialogs;
  std::unique_ptr<CMainFrame> frame;
};

#ifdef KELVOR_CLI
// The end event of `kelvor-cli run ... --json`.
inline QJsonObject RunCommandLine(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(KELVOR_CLI), arguments);
  // -1 waits with no time limit.
  EXPECT_TRUE(process.waitForFinished(-1));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  // Only the last line after trimming is parsed; text that is not a JSON object gives an empty
  // object.
  const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
  return QJsonDocument::fromJson(lines.last()).object();
}

#endif

}  // namespace kelvor::ui::testing
