/*
 * Pins the exact bytes of the JSON lines a run writes: the per-generation event, the per-run batch
 * record and the field writer both are built on. Stop reasons must go from value to name and back.
 * The record's reader must give a record back for a line it wrote, and refuse one whose stop
 * reason it does not know.
 */
#include "experiment/run_events.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/simulation.h"
#include "experiment/batch_records.h"
#include "experiment/json_line.h"

namespace kelvor::experiment {
namespace {

// The lines are the contract of `run --json` and of a batch's files: these pin their
// bytes, which the writer must keep whatever it is built from.
TEST(RunEvents, GenerationLineKeepsItsBytes) {
  GenerationStatistics s;
  s.generation = 2;
  s.mode = kShrinkageMode;
  s.totalFitness = 0.1;
  s.averageFitness = 1.0 / 3;
  // An infinite best is not a JSON number, so the line writes null in its place, as the expected
  // text shows.
  s.bestOfGeneration = std::numeric_limits<double>::infinity();
  s.bestEver = 1;
  s.averageDepth = 2.5;
  s.minDepth = 1;
  s.maxDepth = 4;
  s.averageSize = 7;
  s.minSize = 1;
  s.maxSize = 13;
  s.unproductive = 3;
  s.shrinkageCount = 1;
  EXPECT_EQ(GenerationEvent(s),
            "{\"event\":\"generation\",\"generation\":2,\"mode\":\"Shrinkage\",\"totalFitness\":0.10000000000000001,"
            "\"averageFitness\":0.33333333333333331,\"bestOfGeneration\":null,\"bestEver\":1,\"averageDepth\":2.5,"
            "\"minDepth\":1,\"maxDepth\":4,\"averageSize\":7,\"minSize\":1,\"maxSize\":13,\"unproductive\":3,"
            "\"shrinkageCount\":1}\n");
}

TEST(RunEvents, StopReasonNamesReadBack) {
  for (StopReason reason : {StopReason::None, StopReason::Termination, StopReason::MaxGenerations,
                            StopReason::Interrupt, StopReason::Error})
    EXPECT_EQ(StopReasonFromName(StopReasonName(reason)), reason);
  // Names are matched exactly: the written form is the lowercase interrupt, so the capitalised
  // name finds no reason, and neither does an empty one.
  EXPECT_EQ(StopReasonFromName("Interrupt"), std::nullopt);
  EXPECT_EQ(StopReasonFromName(""), std::nullopt);
}

TEST(RunEvents, RecordLineKeepsItsBytesAndReadsBack) {
  BatchRecord r;
  r.seed = 4;
  r.completed = true;
  // A byte outside ASCII in the status comes out as a two-byte sequence in the line and reads back
  // as the original byte, as the expected text and the back->status check require.
  r.status = "Done \xE9";
  r.stoppedBy = StopReason::MaxGenerations;
  r.generations = 7;
  r.evaluations = 1234;
  r.seconds = 0.5;
  r.bestFitness = 0.99;
  r.solutionGeneration = 6;
  r.solutionEvaluations = 1000;
  r.functionalList = "(+ X \"a\")";
  const std::string line = RecordJson(r);
  EXPECT_EQ(line,
            "{\"event\":\"run\",\"seed\":4,\"completed\":true,\"status\":\"Done \xC3\xA9\",\"stoppedBy\":"
            "\"max-generations\",\"generations\":7,\"evaluations\":1234,\"seconds\":0.5,\"bestFitness\":"
            "0.98999999999999999,\"solved\":true,\"solutionGeneration\":6,\"solutionEvaluations\":1000,"
            "\"functionalList\":\"(+ X \\\"a\\\")\"}\n");
  const auto back = RecordFromJson(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->stoppedBy, StopReason::MaxGenerations);
  EXPECT_EQ(back->status, r.status);
  EXPECT_TRUE(back->Finished());

  // With no solution generation the record writes solved as false and both solution fields as
  // null, even though solutionEvaluations still holds 1000.
  r.solutionGeneration = 0;
  r.stoppedBy = StopReason::Interrupt;
  EXPECT_NE(RecordJson(r).find("\"stoppedBy\":\"interrupt\""), std::string::npos);
  EXPECT_NE(RecordJson(r).find("\"solved\":false,\"solutionGeneration\":null,\"solutionEvaluations\":null"),
            std::string::npos);
  std::string unknown = RecordJson(r);
  // The replacement name has the same nine characters' length, so only the unknown stop reason
  // makes the read fail.
  unknown.replace(unknown.find("interrupt"), 9, "stopped!!");
  EXPECT_FALSE(RecordFromJson(unknown));
}

TEST(JsonObject, WritesFieldsInOrder) {
  EXPECT_EQ(JsonObject().Close(), "{}");
  // Number writes enough digits to give back the same double, as 0.10000000000000001 above shows,
  // while ShortNumber writes 0.99 as it stands.
  EXPECT_EQ(JsonObject().Whole("a", -3).Bool("b", false).Null("c").ShortNumber("d", 0.99).Line(),
            "{\"a\":-3,\"b\":false,\"c\":null,\"d\":0.99}\n");
  EXPECT_EQ(JsonObject().Number("n", std::numeric_limits<double>::quiet_NaN()).Close(), "{\"n\":null}");
}

}  // namespace
}  // namespace kelvor::experiment
