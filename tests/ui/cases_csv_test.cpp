// The Targets page's Import CSV… and Export CSV…: the cases of a file in place of the
// list's rows (asked first when there are rows), refusals with the file's row and
// column, and a round trip that leaves the saved file as it was.
#include <gtest/gtest.h>

#include <QFile>

#include "document/cases_csv.h"
#include "document/environment_file.h"
#include "ui/shell/environment_frame.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::Child;
using testing::ReadFile;
using testing::Workbench;

// Writes the bytes unchanged into the workbench's folder and returns the full path. This lets a
// test give the scripted Open dialog a file with exactly chosen line ends, UTF-8 bytes and quotes.
// A failed open is recorded as a test failure, but the path is still returned.
QString WriteText(Workbench& w, const QString& name, const QByteArray& bytes) {
  const QString path = w.folder.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// The path is joined at compile time by string-literal concatenation with KELVOR_EXAMPLES_DIR.
QString PlaneCsv() { return QStringLiteral(KELVOR_EXAMPLES_DIR "/noisy-plane.csv"); }

TEST(CasesCsvButtons, ImportFillsAnEmptyListAndFollowsTheFilesArgumentCount) {
  Workbench w;
  CEnvironmentFormView* view = w.frame->NewEnvironment()->View();
  CTargetsPage& page = *view->TabCtrl()->targets;
  // The scripted dialog answers the next Open File with this path. The file has a header and two
  // CRLF-ended rows: a UTF-8 "café", a Boolean written in two cases, a number, and a quoted target
  // holding a comma.
  w.dialogs.openFiles.push_back(
      WriteText(w, QStringLiteral("mixed.csv"), "name,flag,x,Target\r\ncaf\xC3\xA9,true,1.5,\"a,b\"\r\nb,FALSE,2,c\r\n"));
  // The click takes the queued path from the dialogs. The list is empty, so no replace question
  // comes first.
  Child<QPushButton>(page, "importCsv")->click();

  EXPECT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join('\n').toStdString();
  EXPECT_TRUE(w.dialogs.questions.isEmpty());  // nothing to replace
  EXPECT_EQ(w.dialogs.openFilters, QStringList{QStringLiteral("CSV Files (*.csv);;All Files (*)")});
  // The header names three argument columns before Target. With no rows on the page, the count may
  // follow the file from 1 to 3.
  EXPECT_EQ(page.ArgumentCount(), 3);
  EXPECT_EQ(Child<QSlider>(page, "argumentCountSlider")->value(), 3);
  EXPECT_EQ(Child<QLineEdit>(page, "argumentCountText")->text(), QStringLiteral("3"));
  EXPECT_TRUE(Child<QLineEdit>(page, "arg3")->isEnabled());
  ASSERT_EQ(Child<CRowListCtrl>(page, "targetList")->RowCount(), 2);
  // The UTF-8 bytes C3 A9 arrive as U+00E9, "true" is shown as "TRUE", and the quoted "a,b" stays
  // one field.
  EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowTexts(0),
            (QStringList{QStringLiteral("caf\u00e9"), QStringLiteral("TRUE"), QStringLiteral("1.5"), QStringLiteral("a,b")}));
  // Each column's type follows its values: "café"/"b" give String, true/FALSE give Boolean, 1.5/2
  // give Number, and "a,b"/"c" give String.
  EXPECT_EQ(Child<QComboBox>(page, "arg1Type")->currentText(), QStringLiteral("String"));
  EXPECT_EQ(Child<QComboBox>(page, "arg2Type")->currentText(), QStringLiteral("Boolean"));
  EXPECT_EQ(Child<QComboBox>(page, "arg3Type")->currentText(), QStringLiteral("Number"));
  EXPECT_EQ(Child<QComboBox>(page, "targetType")->currentText(), QStringLiteral("String"));

  // What the pages now hold is what the file reads as.
  std::string error;
  // The file is read again straight through ReadCasesCsv to get the rows that the pages are
  // compared with.
  const auto read = ReadCasesCsv(ReadFile(w.folder.filePath(QStringLiteral("mixed.csv"))), error);
  ASSERT_TRUE(read) << error;
  const std::optional<Environment> pages = view->GatheredEnvironment();
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->argumentCount, 3);
  EXPECT_EQ(pages->targetRows, read->rows);
  // Import is an edit, so the window counts as changed until it is saved.
  EXPECT_TRUE(view->IsModified());
}

// Export, then import into the same window and save: the file is as it was.
TEST(CasesCsvButtons, ExportThenImportLeavesTheSavedFileAsItWas) {
  Workbench w;
  // Copy puts the example into the folder; before holds its saved bytes for the final comparison.
  const QString path = w.Copy("noisy-plane");
  const std::string before = ReadFile(path);
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
  ASSERT_NE(frame, nullptr);
  CEnvironmentFormView* view = frame->View();
  CTargetsPage& page = *view->TabCtrl()->targets;

  const QString csv = w.folder.filePath(QStringLiteral("out.csv"));
  w.dialogs.saveFiles.push_back(csv);
  Child<QPushButton>(page, "exportCsv")->click();
  // The proposed name is the environment file's name without its extension.
  EXPECT_EQ(w.dialogs.proposedNames, QStringList{QStringLiteral("noisy-plane")});
  Environment env;
  std::string error;
  ASSERT_TRUE(LoadEnvironmentFile(path.toStdString(), env, error)) << error;
  // The exported file equals WriteCasesCsv of the environment loaded from disk, byte for byte.
  EXPECT_EQ(ReadFile(csv), WriteCasesCsv(env));

  // No keeps the rows; Yes replaces them.
  Child<CRowListCtrl>(page, "targetList")->DeleteRow(0);
  // The first pass answers No and the 39 rows stay. The second answers Yes and the 40 rows of
  // out.csv replace them.
  for (const bool answer : {false, true}) {
    w.dialogs.openFiles.push_back(csv);
    w.dialogs.yesNoAnswers.push_back(answer);
    Child<QPushButton>(page, "importCsv")->click();
    EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowCount(), answer ? 40 : 39);
  }
  // The question is asked in both passes, since No left the same 39 rows in place.
  EXPECT_EQ(w.dialogs.questions,
            QStringList(2, QStringLiteral("Replace the 39 fitness cases with the 40 of out.csv?")));
  EXPECT_TRUE(w.dialogs.messages.isEmpty());
  // Replacing with the exported rows brings the pages back to the saved state, so the deletion no
  // longer counts as a change.
  EXPECT_FALSE(view->IsModified());
  ASSERT_TRUE(view->SaveEnvironment());
  EXPECT_EQ(ReadFile(path), before);
}

// quartic has 1 argument and 20 fitness cases. Every file below must be refused with these left as
// they are.
TEST(CasesCsvButtons, ImportRefusesAFileThatCannotGiveTheCases) {
  Workbench w;
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
  ASSERT_NE(frame, nullptr);
  CEnvironmentFormView* view = frame->View();
  CTargetsPage& page = *view->TabCtrl()->targets;
  const struct {
    QString file;
    QString message;
  } cases[] = {
      {PlaneCsv(), QStringLiteral("Cannot import noisy-plane.csv: its fitness cases have 2 arguments and the page's "
                                  "have 1; the number of arguments changes only while there are no fitness cases.")},
      {WriteText(w, QStringLiteral("euro.csv"), "x,Target\n1,2\n2,\xE2\x82\xAC\n"),
       QStringLiteral("Cannot import euro.csv: row 3, column 2: the character U+20AC is not a Latin-1 character, "
                      "and fitness cases hold only those")},
      {WriteText(w, QStringLiteral("empty.csv"), ""),
       QStringLiteral("Cannot import empty.csv: the file holds no fitness cases: it is empty")},
      {w.folder.filePath(QStringLiteral("absent.csv")),
       QStringLiteral("Could not read absent.csv: No such file or directory")},
  };
  // Each case queues its file, clicks Import and expects exactly one message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    // Clearing first makes each case see only its own message.
    w.dialogs.messages.clear();
    w.dialogs.openFiles.push_back(c.file);
    Child<QPushButton>(page, "importCsv")->click();
    EXPECT_EQ(w.dialogs.messages, QStringList{c.message});
    // A refusal leaves the page's rows and argument count unchanged.
    EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowCount(), 20);
    EXPECT_EQ(page.ArgumentCount(), 1);
  }
  // No file got far enough to ask about replacing rows.
  EXPECT_TRUE(w.dialogs.questions.isEmpty());
  EXPECT_FALSE(view->IsModified());
}

}  // namespace
}  // namespace kelvor::ui
