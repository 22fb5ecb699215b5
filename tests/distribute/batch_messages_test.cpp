// The messages of a batch over ranks: a run handed out (with the checkpoint it goes on
// from) and its result come back as written; a damaged or hostile one is refused.
#include "distribute/batch_ranks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "document/environment.h"
#include "engine/checkpoint.h"

namespace kelvor::distribute {
using namespace kelvor::experiment;

namespace {

SeedResult SampleResult() {
  SeedResult result;
  result.index = 12;
  result.resumedAfter = 3;
  BatchRecord& r = result.record;
  r.seed = 4000000000u;
  r.completed = true;
  r.status = "SIMULATION COMPLETE: 9 TOTAL GENERATIONS";
  r.stoppedBy = StopReason::Termination;
  r.generations = 9;
  r.evaluations = 1234567890123;
  r.seconds = 0.1 + 0.2;
  r.bestFitness = 0.999999999;
  r.solutionGeneration = 4;
  r.solutionEvaluations = 987654321;
  r.functionalList = std::string(" +(Argument0, \0\xff)", 17);
  result.output = "{\"event\":\"generation\"}\n{\"event\":\"end\"}\n";
  result.messages = {"first", ""};
  return result;
}

TEST(BatchMessages, AResultReadsBackAsWritten) {
  const SeedResult sent = SampleResult();
  SeedResult read;
  std::string error;
  ASSERT_TRUE(DecodeSeedResult(EncodeSeedResult(sent), read, error)) << error;
  EXPECT_EQ(read.index, sent.index);
  EXPECT_EQ(read.resumedAfter, sent.resumedAfter);
  const BatchRecord& a = read.record;
  const BatchRecord& b = sent.record;
  EXPECT_EQ(a.seed, b.seed);
  EXPECT_EQ(a.completed, b.completed);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.stoppedBy, b.stoppedBy);
  EXPECT_EQ(a.generations, b.generations);
  EXPECT_EQ(a.evaluations, b.evaluations);
  EXPECT_EQ(a.seconds, b.seconds);  // to the bit: records print them as they are
  EXPECT_EQ(a.bestFitness, b.bestFitness);
  EXPECT_EQ(a.solutionGeneration, b.solutionGeneration);
  EXPECT_EQ(a.solutionEvaluations, b.solutionEvaluations);
  EXPECT_EQ(a.functionalList, b.functionalList);
  EXPECT_EQ(read.output, sent.output);
  EXPECT_EQ(read.messages, sent.messages);

  // A run that tested no generation has no best fitness, and says so after the trip.
  SeedResult untested;
  ASSERT_TRUE(DecodeSeedResult(EncodeSeedResult(untested), read, error)) << error;
  EXPECT_TRUE(std::isnan(read.record.bestFitness));
}

TEST(BatchMessages, AnAssignmentCarriesItsCheckpoint) {
  QueuedRun fresh{5, std::nullopt};
  QueuedRun read;
  uint32_t seed = 0;
  std::string error;
  ASSERT_TRUE(DecodeAssignment(EncodeAssignment(fresh, 77), read, seed, error)) << error;
  EXPECT_EQ(read.index, 5u);
  EXPECT_EQ(seed, 77u);
  EXPECT_FALSE(read.resume);

  QueuedRun resumed{6, Checkpoint{}};
  resumed.resume->seed = 77;
  resumed.resume->state.generation = 2;
  resumed.resume->history.resize(2);
  resumed.resume->history[1].evaluations = 4242;
  ASSERT_TRUE(DecodeAssignment(EncodeAssignment(resumed, 77), read, seed, error)) << error;
  ASSERT_TRUE(read.resume);
  EXPECT_EQ(WriteCheckpoint(*read.resume), WriteCheckpoint(*resumed.resume));
}

// Every message cut short or lengthened, a foreign one, and counts that promise more
// than the message holds: refused with a reason, nothing read beyond the bytes given.
TEST(BatchMessages, DamagedMessagesAreRefused) {
  QueuedRun resumed{1, Checkpoint{}};
  resumed.resume->seed = 3;
  const std::string assignment = EncodeAssignment(resumed, 3);
  const std::string result = EncodeSeedResult(SampleResult());
  for (size_t length = 0; length < assignment.size(); ++length) {
    QueuedRun run;
    uint32_t seed = 0;
    std::string error;
    EXPECT_FALSE(DecodeAssignment(assignment.substr(0, length), run, seed, error)) << length;
    EXPECT_FALSE(error.empty());
  }
  for (size_t length = 0; length < result.size(); ++length) {
    SeedResult read;
    std::string error;
    EXPECT_FALSE(DecodeSeedResult(result.substr(0, length), read, error)) << length;
    EXPECT_FALSE(error.empty());
  }
  QueuedRun run;
  uint32_t seed = 0;
  SeedResult read;
  std::string error;
  EXPECT_FALSE(DecodeAssignment(assignment + "x", run, seed, error));
  EXPECT_FALSE(DecodeSeedResult(result + "x", read, error));
  EXPECT_FALSE(DecodeAssignment(result, run, seed, error));  // one kind is never read as the other
  EXPECT_FALSE(DecodeSeedResult(assignment, read, error));

  // A message count far beyond what a run sends, and a text longer than the message.
  SeedResult many = SampleResult();
  many.messages.assign(1001, "m");
  EXPECT_FALSE(DecodeSeedResult(EncodeSeedResult(many), read, error));
  std::string longText = EncodeSeedResult(SampleResult());
  const size_t statusLength = 4 + 8 + 4 + 4 + 1;  // where the status's length stands
  longText[statusLength + 3] = '\x7f';
  EXPECT_FALSE(DecodeSeedResult(longText, read, error));
}

}  // namespace
}  // namespace kelvor::distribute
