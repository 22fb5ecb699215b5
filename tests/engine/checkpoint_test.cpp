// Saving a run between generations and going on with it later.
#include "engine/checkpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace kelvor {
namespace {

using testing::EngineFixture;

// Sets up a small problem for both checkpoint tests: thirty Individuals, tournament selection, and
// four cases whose target is twice the argument, so "3" expects "6".
void StatementProblem(EngineFixture& fx) {
  fx.env.populationSize = 30;
  fx.env.honorRollSize = 4;
  fx.env.maxDepth = 5;
  fx.env.generationStrategy = GenerationStrategy::HalfAndHalf;
  fx.env.selectionStrategy = SelectionStrategy::Tournament;
  fx.env.tournamentSize = 3;
  fx.env.mutationRatePercent = 10;
  fx.env.maxUnproductiveGenerations = 4;
  fx.env.shrinkageGenerations = 3;
  fx.env.fitnessThreshold = 0.01;
  fx.env.maxEvaluations = 500;
  // A persistent attribute keeps its value from case to case; a stack grows in a text.
  fx.env.attributes = {{"Result", "Number", false, true}, {"Acc", "Number", true, true}};
  fx.env.selectableAttributes = true;
  fx.env.baseProgram = "&Result := 0; If (TRUE) { RPB(); } &Result := &Result + &Acc;";
  for (const char* x : {"0", "1", "2", "3"}) fx.AddRow(x, std::to_string(2 * std::atoi(x)));
  fx.Select({":=", "+", "*", "If", ">", "While"});
}

// Everything a finished run leaves that a resumed run must reproduce. The whole run and the
// resumed run are compared through this record.
struct Record {
  std::vector<GenerationStatistics> generations;
  std::vector<int> roll;
  int64_t evaluations = 0;
  std::string status;
  double mutationRate = 0;
};

// Reads the fixture's display and environment and the simulation only after Run() has returned.
Record Seen(const EngineFixture& fx, const Simulation& sim) {
  Record r;
  r.generations = fx.display.generations;
  // The honor roll is compared by identifier and in order, so the same Individuals must hold the
  // same places.
  for (const Individual& entry : sim.HonorRoll()) r.roll.push_back(entry.identifier);
  r.evaluations = sim.evaluations;
  r.status = sim.finalStatus;
  // Taken from the fixture's environment once the run is over, so the resumed run must end with
  // the same value there.
  r.mutationRate = fx.env.mutationRatePercent;
  return r;
}

TEST(Checkpoint, ARunGoesOnFromItsSavedStateExactly) {
  // Each thread count repeats the whole comparison with three new fixtures.
  for (int threads : {1, 2}) {
    // The whole run, for comparison.
    EngineFixture whole;
    StatementProblem(whole);
    Simulation& wholeSim = whole.Make(DataType::Void);
    wholeSim.threads = threads;
    // The whole run and the first run use the same seed, so they agree up to the checkpoint.
    whole.random.Seed(9);
    wholeSim.Run();
    const Record expected = Seen(whole, wholeSim);
    ASSERT_GE(expected.generations.size(), 4u);

    // The same run saved after generation 2's breeding, through the file format.
    EngineFixture first;
    StatementProblem(first);
    Simulation& firstSim = first.Make(DataType::Void);
    firstSim.threads = threads;
    first.random.Seed(9);
    std::string saved;
    firstSim.onCheckpoint = [&](Simulation& running) {
      Checkpoint checkpoint{first.env, running.SaveState(), 9, 0, first.display.generations};
      saved = WriteCheckpoint(checkpoint);
    };
    firstSim.checkpointEvery = 2;
    // With checkpointEvery at 2, the first run stops after generation 3, so `saved` holds the
    // state written after generation 2.
    firstSim.stopAfterGeneration = 3;
    firstSim.Run();
    ASSERT_FALSE(saved.empty());

    Checkpoint read;
    std::string error;
    // The run is resumed from what the file text reads back, not from the in-memory state.
    ASSERT_TRUE(ReadCheckpoint(saved, read, error)) << error;
    // Writing the read checkpoint gives back the same bytes.
    EXPECT_EQ(WriteCheckpoint(read), saved);  // nothing is lost in the file
    EXPECT_EQ(read.state.generation, 2);
    EngineFixture second;
    StatementProblem(second);
    // The second run takes the environment read from the file in place of the one StatementProblem
    // built.
    second.env = read.environment;
    Simulation& secondSim = second.Make(DataType::Void);
    secondSim.threads = threads;
    ASSERT_TRUE(secondSim.ResumeFrom(std::move(read.state)));
    secondSim.Run();
    const Record resumed = Seen(second, secondSim);

    // Generation 3 on, as the whole run had them.
    ASSERT_EQ(resumed.generations.size() + 2, expected.generations.size());
    for (size_t g = 0; g < resumed.generations.size(); ++g) {
      EXPECT_EQ(resumed.generations[g].generation, expected.generations[g + 2].generation);
      EXPECT_EQ(resumed.generations[g].totalFitness, expected.generations[g + 2].totalFitness);
      EXPECT_EQ(resumed.generations[g].averageSize, expected.generations[g + 2].averageSize);
    }
    EXPECT_EQ(resumed.roll, expected.roll);
    EXPECT_EQ(resumed.evaluations, expected.evaluations);
    EXPECT_EQ(resumed.status, expected.status);
    EXPECT_EQ(resumed.mutationRate, expected.mutationRate);
  }
}

TEST(Checkpoint, DamagedOrForeignFilesAreRefusedWithAReason) {
  EngineFixture fx;
  StatementProblem(fx);
  Simulation& sim = fx.Make(DataType::Void);
  fx.random.Seed(3);
  std::string saved;
  sim.onCheckpoint = [&](Simulation& running) {
    // Only the first checkpoint is kept, and it is saved without display history.
    if (saved.empty()) saved = WriteCheckpoint(Checkpoint{fx.env, running.SaveState(), 3, 0, {}});
  };
  sim.stopAfterGeneration = 2;
  sim.Run();
  ASSERT_FALSE(saved.empty());

  Checkpoint out;
  std::string error;
  // Every cut is refused.
  for (size_t length = 0; length < saved.size(); length += 1 + length / 64)
    EXPECT_FALSE(ReadCheckpoint(std::string_view(saved).substr(0, length), out, error)) << length;
  // Every flipped byte is refused (the checksum, or the header).
  for (size_t at = 0; at < saved.size(); at += 1 + at / 32) {
    // The step 1 + at / 32 tries every one of the first 32 bytes and then spreads out; from byte
    // 320 on, it tries every eleventh.
    std::string damaged = saved;
    // XOR with a nonzero mask always changes the byte.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    EXPECT_FALSE(ReadCheckpoint(damaged, out, error)) << at;
  }
  struct Case {
    std::string bytes;
    const char* reason;
  };
  std::string newer = saved;
  // Overwrites the byte just after the magic with 9. The reader's refusal must name that version.
  newer[kCheckpointMagic.size()] = 9;
  // A text without the magic, the version change, and one trailing byte are each refused with
  // their own reason.
  for (const Case& c : {Case{"{\"name\": \"an environment\"}", "not a Kelvor checkpoint"},
                        Case{newer, "format version 9"}, Case{saved + "x", "bytes after its end"}}) {
    EXPECT_FALSE(ReadCheckpoint(c.bytes, out, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // A state that does not fit the run it is given to changes nothing.
  Checkpoint read;
  ASSERT_TRUE(ReadCheckpoint(saved, read, error)) << error;
  EngineFixture other;
  StatementProblem(other);
  // One more Individual than the saved population holds, so ResumeFrom must return false.
  other.env.populationSize = 31;
  EXPECT_FALSE(other.Make(DataType::Void).ResumeFrom(std::move(read.state)));
}

}  // namespace
}  // namespace kelvor
