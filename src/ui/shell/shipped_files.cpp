/*
 * Finds the examples and help folders at run time by walking an ordered list of candidate paths
 * and taking the first one that holds the folder's marker file. ExampleFiles then lists the
 * environment files in whichever folder the caller passes, usually the one found here.
 */
#include "ui/shell/shipped_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kelvor::ui {

namespace {

// Any value other than Examples maps to "help", and MarkerFile below likewise to index.md.
QString FolderName(ShippedFolder folder) {
  return folder == ShippedFolder::Examples ? QStringLiteral("examples") : QStringLiteral("help");
}

QString MarkerFile(ShippedFolder folder) {
  return folder == ShippedFolder::Examples ? QStringLiteral("quartic.kvx") : QStringLiteral("index.md");
}

}  // namespace

QStringList ShippedFolderCandidates(ShippedFolder folder) {
  const QString name = FolderName(folder);
  const QDir program(QCoreApplication::applicationDirPath());
  QStringList candidates;
  // The examples of the folder a user works in come first, as they always have.
  if (folder == ShippedFolder::Examples) candidates << QDir::current().filePath(name);
  candidates << program.filePath(name) << program.filePath(QStringLiteral("../share/kelvor/") + name)
             << QStringLiteral(KELVOR_INSTALL_DATA_DIR "/") + name << QStringLiteral(KELVOR_SOURCE_DIR "/") + name;
  // Cleaning first lets removeDuplicates drop paths that are spelled differently but name the same
  // folder, such as ./examples and the program's own examples folder when the program runs from
  // the current folder; the first occurrence is kept, so the search order holds.
  for (QString& candidate : candidates) candidate = QDir::cleanPath(candidate);
  candidates.removeDuplicates();
  return candidates;
}

QString FindShippedFolder(ShippedFolder folder) {
  for (const QString& candidate : ShippedFolderCandidates(folder)) {
    if (QFileInfo::exists(QDir(candidate).filePath(MarkerFile(folder)))) return candidate;
  }
  return QString();
}

QStringList ExampleFiles(const QString& folder) {
  // An empty name would make QDir list the current folder, so it gives no files instead.
  if (folder.isEmpty()) return {};
  const QDir dir(folder);
  QStringList files;
  for (const QString& name : dir.entryList({QStringLiteral("*.kvx")}, QDir::Files | QDir::Readable, QDir::Name)) {
    files << dir.filePath(name);
  }
  return files;
}

}  // namespace kelvor::ui
