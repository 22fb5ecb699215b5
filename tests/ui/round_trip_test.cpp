// Opening a file in the window and saving it without edits gives the same bytes back,
// whatever the file holds that the pages cannot show; and the window runs what the
// file holds, as kelvor-cli does.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <fstream>
#include <nlohmann/json.hpp>

#include "document/environment_file.h"
#include "document/environment_json.h"
#include "engine/random.h"
#include "ui/run/process_random.h"
#include "engine/simulation.h"
#include "render/functional_list.h"
#include "ui/shell/environment_frame.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::Child;
using testing::ReadFile;
using testing::RunCommandLine;
using testing::Workbench;
using Json = nlohmann::json;

struct Case {
  const char* name;
  const char* base;   // the example the twin starts from
  const char* patch;  // merged into its JSON twin
  bool run;           // Execute must give the command line's honor roll
};

// Short runs with a population in which a tenth of a percent of overselection moves
// group I's border.
#define KELVOR_SHORT_RUN R"("populationSize": 200, "maxUnproductiveGenerations": 2, "shrinkageGenerations": 1)"

// Every kind of value that the pages once normalised, each in a file of its own.
const Case kCases[] = {
    // Overselection percentages between the slider's positions, or beyond its ends.
    {"overselection-32.5", "quartic", R"({"selectionStrategy": 2, "overselectionTopPercent": 32.5, )" KELVOR_SHORT_RUN "}",
     true},
    {"overselection-19.9999999", "quartic",
     R"({"selectionStrategy": 2, "overselectionTopPercent": 19.9999999, )" KELVOR_SHORT_RUN "}", true},
    {"overselection-third", "quartic", R"({"selectionStrategy": 2, "overselectionTopPercent": 33.333333333333336})", false},
    {"overselection-large", "quartic", R"({"selectionStrategy": 2, "overselectionTopPercent": 123456.789012})", false},
    {"overselection-tiny", "quartic", R"({"selectionStrategy": 2, "overselectionTopPercent": 5e-324})", false},
    {"overselection-infinite", "quartic", R"({"selectionStrategy": 2, "overselectionTopPercent": "0x7ff0000000000000"})",
     false},
    // No-break spaces and every kind of line break in the multi-line texts.
    {"no-break-spaces", "quartic",
     "{\"description\": \"a\\u00a0b\\u00a0\", \"baseProgram\": \"&Result :=\\u00a0RPB();\"}", false},
    {"line-breaks", "quartic",
     R"({"description": "lone LF\nlone CR\rCR LF\r\nend\n", "baseProgram": "&Result := 0;\n&Result := RPB();\r"})",
     false},
    // Each row its own types.
    {"row-types", "quartic",
     R"({"targetRows": [
           {"args": ["1", " ", " ", " ", " ", " "], "target": "4", "argTypes": [0, 0, 0, 0, 0, 0], "targetType": 0},
           {"args": ["TRUE", " ", " ", " ", " ", " "], "target": "FALSE", "argTypes": [1, 2, 1, 0, 2, 1], "targetType": 1},
           {"args": ["x", " ", " ", " ", " ", " "], "target": "y", "argTypes": [2, 0, 0, 0, 0, 0], "targetType": 2}]})",
     false},
    // Arguments past the count, and counts the slider cannot show.
    {"arguments-past-the-count", "quartic",
     R"({"targetRows": [{"args": ["1", "x", "", "y z", "\t", "1e5"], "target": "4", "argTypes": [0, 0, 0, 0, 0, 0],
                         "targetType": 0}]})",
     false},
    {"argument-count-0", "quartic", R"({"argumentCount": 0})", false},
    {"argument-count-7", "quartic", R"({"argumentCount": 7})", false},
    // Strategy codes that no button stands for.
    {"generation-strategy-minus-3", "quartic", R"({"generationStrategy": -3, )" KELVOR_SHORT_RUN "}", true},
    {"selection-strategy-7", "quartic", R"({"selectionStrategy": 7, )" KELVOR_SHORT_RUN "}", true},
    // Built-in names twice, and one Kelvor does not offer.
    {"built-ins-twice-and-unknown", "quartic",
     R"({"selectedBuiltins": ["Function +", "Function *", "Function +", "Function frobnicate", "Function -"]})", false},
    // NaN payloads and a negative zero.
    {"nan-payloads", "quartic",
     R"({"mutationRatePercent": "0x7ff8000000000123", "fitnessThreshold": "0xfff0000000000001",
         "numericRangeLow": "0x8000000000000000", "numericRangeHigh": "0x7ff4000000000000"})",
     false},
    // The shipped examples as they are.
    {"quartic", "quartic", "{}", false},
    {"multiplexer", "multiplexer", "{}", false},
    {"factorial", "factorial", "{}", false},
    {"sextic", "sextic", "{}", false},
};
#undef KELVOR_SHORT_RUN

// The .kvx file of the case's JSON twin, in the workbench's folder.
QString WriteCase(const Workbench& w, const Case& c) {
  Json twin = Json::parse(ReadFile(QStringLiteral(KELVOR_EXAMPLES_DIR "/%1.json").arg(QLatin1String(c.base))));
  twin.merge_patch(Json::parse(c.patch));
  Environment env;
  std::string error;
  EXPECT_TRUE(EnvironmentFromJson(twin.dump(), env, error)) << c.name << ": " << error;
  const QString path = w.folder.filePath(QLatin1String(c.name) + QStringLiteral(".kvx"));
  std::ofstream(path.toStdString(), std::ios::binary) << WriteEnvironment(env);
  return path;
}

Environment Load(const QString& path) {
  Environment env;
  std::string error;
  EXPECT_TRUE(LoadEnvironmentFile(path.toStdString(), env, error)) << error;
  return env;
}

TEST(RoundTrip, EveryFileComesBackByteForByteAfterVisitingEveryPageAndTheWindowRunsWhatItHolds) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Workbench w;
    const QString path = WriteCase(w, c);
    const std::string original = ReadFile(path);
    CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
    ASSERT_NE(frame, nullptr);
    CEnvironmentFormView* view = frame->View();
    for (int page = 0; page < CEnvironmentTabCtrl::kPageCount; ++page) {
      view->TabCtrl()->SetCurrent(page);
      QCoreApplication::processEvents();
    }
    EXPECT_FALSE(view->IsModified());

    if (c.run) {
      // The window's run against the command line's on the file.
      ProcessRandom().Seed(11);
      ProcessRandom().Discard(5);
      const uint64_t draws = ProcessRandom().Draws();
      ASSERT_TRUE(view->Execute());
      EXPECT_TRUE(view->ReplayMatchesFile());
      EXPECT_EQ(view->ReplayCommand(),
                QStringLiteral("kelvor-cli run %1 --seed 11 --skip-draws %2 --json").arg(path).arg(draws));
      const QJsonObject end =
          RunCommandLine({QStringLiteral("run"), path, QStringLiteral("--seed"), QStringLiteral("11"),
                          QStringLiteral("--skip-draws"), QString::number(draws), QStringLiteral("--json")});
      EXPECT_EQ(end[QStringLiteral("status")].toString(), view->LastRunStatus());
      const QJsonArray roll = end[QStringLiteral("honorRoll")].toArray();
      const Simulation* simulation = view->HeldSimulation();
      ASSERT_NE(simulation, nullptr);
      ASSERT_EQ(roll.size(), static_cast<qsizetype>(simulation->HonorRoll().size()));
      for (qsizetype i = 0; i < roll.size(); ++i) {
        const QJsonObject expected = roll[i].toObject();
        const Individual& entry = simulation->HonorRoll()[static_cast<size_t>(i)];
        EXPECT_EQ(entry.identifier, expected[QStringLiteral("id")].toInt()) << i;
        EXPECT_EQ(entry.fitness, expected[QStringLiteral("fitness")].toDouble()) << i;
        EXPECT_EQ(QString::fromLatin1(NodeToFunctionalList(entry.tree.get())),
                  expected[QStringLiteral("functionalList")].toString())
            << i;
      }
      EXPECT_FALSE(view->IsModified());
    }

    const QString copy = w.folder.filePath(QStringLiteral("saved.kvx"));
    w.dialogs.saveFiles = {copy};
    ASSERT_TRUE(view->SaveEnvironmentAs());
    EXPECT_TRUE(ReadFile(copy) == original) << "the saved copy differs";
    EXPECT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(u'\n').toStdString();
    EXPECT_TRUE(w.dialogs.storeQuestions.isEmpty());
  }
}

TEST(ReplayCommand, SaysWhenTheFileDoesNotHoldWhatTheRunUsedAndOffersToSaveFirst) {
  Workbench w;
  const QString path = w.Copy("quartic");
  CEnvironmentFormView* view = w.frame->OpenEnvironmentFile(path)->View();
  auto* copy = view->findChild<QAction*>(QStringLiteral("actionCopyReplayCommand"));
  ASSERT_NE(copy, nullptr);
  view->SetRunPacing({.generationLimit = 1});

  // A run of pages with unsaved changes.
  Child<QLineEdit>(view->TabCtrl(), "populationSize")->setText(QStringLiteral("60"));
  view->Execute();
  EXPECT_TRUE(view->ReplayCommand().endsWith(QStringLiteral(" --json")));
  EXPECT_FALSE(view->ReplayMatchesFile());
  EXPECT_EQ(copy->text(), QStringLiteral("Copy Replay Command (replays the saved file, not this run)"));
  EXPECT_TRUE(view->StatisticsArea()->toolTip().contains(QStringLiteral("replays the saved file, not this run")));

  // No: the command is copied as it is, and the file stays.
  w.dialogs.yesNoAnswers = {false};
  copy->trigger();
  EXPECT_EQ(w.dialogs.questions.size(), 1);
  EXPECT_EQ(QApplication::clipboard()->text(), view->ReplayCommand());
  EXPECT_EQ(Load(path).populationSize, 500);
  // Yes: saved first, and from then on the command replays the run.
  w.dialogs.yesNoAnswers = {true};
  copy->trigger();
  EXPECT_EQ(Load(path).populationSize, 60);
  EXPECT_TRUE(view->ReplayMatchesFile());
  EXPECT_EQ(copy->text(), QStringLiteral("Copy Replay Command"));
  EXPECT_FALSE(view->StatisticsArea()->toolTip().contains(QStringLiteral("not this run")));

  // Changes after the run do not touch what the file holds.
  Child<QLineEdit>(view->TabCtrl(), "populationSize")->setText(QStringLiteral("70"));
  copy->trigger();
  EXPECT_EQ(w.dialogs.questions.size(), 2);
  EXPECT_TRUE(view->ReplayMatchesFile());
  // A run of unsaved pages that were changed again since: saving now would not give the
  // file the run's settings, so nothing is offered.
  view->Execute();
  EXPECT_FALSE(view->ReplayMatchesFile());
  Child<QLineEdit>(view->TabCtrl(), "populationSize")->setText(QStringLiteral("80"));
  copy->trigger();
  EXPECT_EQ(w.dialogs.questions.size(), 2);
  EXPECT_EQ(Load(path).populationSize, 60);
}

}  // namespace
}  // namespace kelvor::ui
