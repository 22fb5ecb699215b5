// The viewer's Cases and Tree Picture: every case's result and raw fitness term are what
// `kelvor-cli eval` gives for the same program on that case, and the picture draws every
// node and saves as SVG and PNG.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScatterSeries>
#include <QTableWidget>

#include "core/program_node.h"
#include "engine/simulation.h"
#include "render/functional_list.h"
#include "ui/run/process_random.h"
#include "ui/shell/environment_frame.h"
#include "ui/viewer/cases_view.h"
#include "ui/viewer/individual_view_dialog.h"
#include "ui/viewer/tree_picture_view.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::Workbench;

// The environment-language text of a functional list of + - * / and Argument0, as
// "+(a, b)" becomes "(a + b)"; with a stack of its own, as the lists can be deep.
QString ProgramText(const QString& list) {
  // out is a stack of finished operand texts; pending and firstOperand run in step, holding for
  // each open call its operator and the index in out where its operands begin.
  QStringList out;       // finished operands
  QList<QChar> pending;  // operators whose operands are being read
  QList<int> firstOperand;
  QString word;
  // A leaf name becomes "&" plus the name, as "Argument0" becomes "&Argument0"; empty words, as
  // between ")" and ",", are skipped.
  auto flushWord = [&] {
    word = word.trimmed();
    if (!word.isEmpty()) out << QStringLiteral("&") + word;
    word.clear();
  };
  for (QChar c : list) {
    if (c == QLatin1Char('(')) {
      // Only the first non-blank character of the word before "(" is kept as the operator.
      pending << word.trimmed().at(0);
      firstOperand << static_cast<int>(out.size());
      word.clear();
    } else if (c == QLatin1Char(',')) {
      flushWord();
    } else if (c == QLatin1Char(')')) {
      flushWord();
      const int first = firstOperand.takeLast();
      const QChar op = pending.takeLast();
      const QString joined = QStringLiteral("(") + out.mid(first).join(QStringLiteral(" ") + op + QStringLiteral(" ")) +
                             QStringLiteral(")");
      out.erase(out.begin() + first, out.end());
      out << joined;
    } else {
      word += c;
    }
  }
  flushWord();
  // A complete list leaves a single text in out, so the join only unwraps it.
  return out.join(QString());
}

// The attributes `kelvor-cli eval` leaves, by name.
QJsonObject Eval(const QString& text, const QStringList& attributes) {
  // The program goes to the tool's standard input after the "-" argument, and each attribute takes
  // its own --attr pair.
  QStringList arguments{QStringLiteral("eval"), QStringLiteral("-")};
  for (const QString& attribute : attributes) arguments << QStringLiteral("--attr") << attribute;
  QProcess process;
  process.start(QStringLiteral(KELVOR_CLI), arguments);
  process.write(text.toLatin1());
  // Closing the write channel ends the input so the tool can finish; -1 waits with no time limit.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(-1));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  QJsonObject values;
  // The output is a JSON object whose "attributes" array holds name and value pairs; they become
  // one object keyed by name.
  for (const QJsonValue& entry : QJsonDocument::fromJson(process.readAllStandardOutput())
                                     .object()[QStringLiteral("attributes")]
                                     .toArray())
    values[entry[QStringLiteral("name")].toString()] = entry[QStringLiteral("value")];
  return values;
}

struct ViewerOfARun {
  ViewerOfARun() {
    // A fixed seed makes the run, and so the honor roll, repeatable.
    ProcessRandom().Seed(7);
    frame = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
    EXPECT_NE(frame, nullptr);
    EXPECT_TRUE(frame->View()->Execute());
    // The tests compare what this viewer shows with HonorRoll().front().
    viewer = frame->View()->OpenHonorRollIndividual(1);
    EXPECT_NE(viewer, nullptr);
  }
  Workbench w;
  CEnvironmentFrame* frame = nullptr;
  CIndividualViewDialog* viewer = nullptr;
};

TEST(ViewerCases, EveryCaseIsWhatTheCommandLineEvaluatesForTheProgram) {
  ViewerOfARun run;
  ASSERT_NE(run.viewer, nullptr);
  const Individual& best = run.frame->View()->HeldSimulation()->HonorRoll().front();
  const QString program = ProgramText(QString::fromLatin1(NodeToFunctionalList(best.tree.get())));
  ASSERT_TRUE(run.viewer->ViewCases());
  EXPECT_EQ(run.viewer->CurrentView(), CIndividualViewDialog::View::Cases);
  auto* cases = run.viewer->findChild<CCasesView*>(QStringLiteral("casesView"));
  ASSERT_NE(cases, nullptr);
  const Environment& env = run.frame->Document().environment;
  ASSERT_EQ(cases->Rows().size(), env.targetRows.size());
  QTableWidget* table = cases->Table();
  ASSERT_EQ(table->rowCount(), static_cast<int>(env.targetRows.size()));
  ASSERT_EQ(table->columnCount(), 5);  // case, &Argument0, &Target, result, raw term
  for (int c = 0; c < table->rowCount(); ++c) {
    SCOPED_TRACE(c);
    const TargetRow& row = env.targetRows[static_cast<size_t>(c)];
    const QString argument = QString::fromLatin1(row.args[0]);
    const QString target = QString::fromLatin1(row.target);
    // Each case's expected values come from the tool: Result is the program on the case's argument
    // and Raw its absolute distance from the target, both read back as the text the table should
    // show.
    const QJsonObject expected =
        Eval(QStringLiteral("&Result := ") + program + QStringLiteral("; &Raw := abs(&Target - &Result);"),
             {QStringLiteral("Argument0:Number=") + argument, QStringLiteral("Target:Number=") + target,
              QStringLiteral("Result:Number"), QStringLiteral("Raw:Number")});
    EXPECT_EQ(table->item(c, 0)->text(), QString::number(c + 1));
    EXPECT_EQ(table->item(c, 1)->text(), argument);
    EXPECT_EQ(table->item(c, 2)->text(), target);
    EXPECT_EQ(table->item(c, 3)->text(), expected[QStringLiteral("Result")].toString());
    EXPECT_EQ(table->item(c, 4)->text(), expected[QStringLiteral("Raw")].toString());
  }
  // The chart puts each target over its argument.
  QScatterSeries* targets = nullptr;
  // The Target series is found by name; its points are checked against the rows as a set, so their
  // order does not matter.
  for (QAbstractSeries* series : cases->Chart()->chart()->series())
    if (series->name() == QLatin1String("Target")) targets = qobject_cast<QScatterSeries*>(series);
  ASSERT_NE(targets, nullptr);
  ASSERT_EQ(targets->count(), static_cast<int>(env.targetRows.size()));
  for (int c = 0; c < targets->count(); ++c) {
    const QPointF point = targets->at(c);
    bool found = false;
    for (const TargetRow& row : env.targetRows)
      found = found || (point == QPointF(std::stod(row.args[0]), std::stod(row.target)));
    EXPECT_TRUE(found) << c;
  }
  // Save as Text writes the table.
  const QString path = run.w.folder.filePath(QStringLiteral("cases.txt"));
  run.w.dialogs.saveFiles.push_back(path);
  ASSERT_TRUE(run.viewer->SaveAsText());
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // trimmed drops the final newline, so the file holds one header line and one line per case.
  const QList<QByteArray> lines = saved.readAll().trimmed().split('\n');
  ASSERT_EQ(lines.size(), table->rowCount() + 1);
  EXPECT_EQ(lines[0], "Case\t&Argument0\t&Target\tResult\tRaw fitness term");
  // The first case's line is its five cells joined by tabs.
  EXPECT_EQ(QString::fromLatin1(lines[1]), QStringList({table->item(0, 0)->text(), table->item(0, 1)->text(),
                                                         table->item(0, 2)->text(), table->item(0, 3)->text(),
                                                         table->item(0, 4)->text()})
                                               .join(QLatin1Char('\t')));
  run.viewer->close();
}

TEST(ViewerTreePicture, DrawsEveryNodeZoomsAndSaves) {
  ViewerOfARun run;
  ASSERT_NE(run.viewer, nullptr);
  const Individual& best = run.frame->View()->HeldSimulation()->HonorRoll().front();
  run.viewer->ViewTreePicture();
  EXPECT_EQ(run.viewer->CurrentView(), CIndividualViewDialog::View::Picture);
  auto* picture = run.viewer->findChild<CTreePictureView*>(QStringLiteral("treePicture"));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->isVisible());
  // The picture draws one node per node of the tree.
  EXPECT_EQ(picture->NodeCount(), best.tree->Size());
  const double zoom = picture->Zoom();
  run.viewer->findChild<QPushButton*>(QStringLiteral("treePictureZoomIn"))->click();
  // Zoom In multiplies by 1.25, and Fit returns to the zoom the picture opened with.
  EXPECT_DOUBLE_EQ(picture->Zoom(), zoom * 1.25);
  run.viewer->findChild<QPushButton*>(QStringLiteral("treePictureFit"))->click();
  EXPECT_DOUBLE_EQ(picture->Zoom(), zoom);

  const QString svg = run.w.folder.filePath(QStringLiteral("tree.svg"));
  const QString png = run.w.folder.filePath(QStringLiteral("tree.png"));
  // The two file names are taken in order: the first save gets the SVG name, the second the PNG
  // name.
  run.w.dialogs.saveFiles.push_back(svg);
  run.w.dialogs.saveFiles.push_back(png);
  ASSERT_TRUE(run.viewer->SaveTreePicture());
  ASSERT_TRUE(run.viewer->SaveTreePicture());
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("<svg"));
  // The SVG holds the leaf's name as text.
  EXPECT_TRUE(text.contains("Argument0"));
  const QImage image(png);
  EXPECT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 50);
  // No message was shown, so neither save reported a failure; if the check fails, any messages are
  // printed.
  EXPECT_TRUE(run.w.dialogs.messages.isEmpty()) << run.w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
  run.viewer->close();
}

}  // namespace
}  // namespace kelvor::ui
