#include "engine/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <cstdlib>
#include <memory>
#include <new>

#include "document/run_limits.h"

#include "engine/fitness_threshold.h"
#include "engine/testing_pool.h"
#include "engine_fixture.h"
#include "support/decimal_comma_locale.h"

namespace kelvor {
namespace {

using testing::EngineFixture;

// A small quartic-like problem: x^2 + x on five points.
void SmallProblem(EngineFixture& fx) {
  fx.env.populationSize = 20;
  fx.env.honorRollSize = 3;
  fx.env.minDepth = 2;
  fx.env.maxDepth = 4;
  fx.env.generationStrategy = GenerationStrategy::HalfAndHalf;
  fx.env.selectionStrategy = SelectionStrategy::Tournament;
  fx.env.tournamentSize = 3;
  fx.env.mutationRatePercent = 5;
  fx.env.maxUnproductiveGenerations = 3;
  fx.env.shrinkageGenerations = 2;
  fx.env.fitnessThreshold = 0.0001;
  fx.env.maxEvaluations = 1000;
  for (const char* x : {"-1", "-0.5", "0", "0.5", "1"}) {
    const double v = std::atof(x);
    char target[32];
    std::snprintf(target, sizeof target, "%f", v * v + v);
    fx.AddRow(x, target);
  }
  fx.Select({"+", "*", "-"});
}

TEST(Simulation, SameSeedSameRun) {
  std::vector<GenerationStatistics> runs[2];
  std::string status[2];
  for (int i = 0; i < 2; ++i) {
    EngineFixture fx;
    SmallProblem(fx);
    Simulation& sim = fx.Make();
    fx.random.Seed(7);
    sim.Run();
    runs[i] = fx.display.generations;
    status[i] = sim.finalStatus;
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t g = 0; g < runs[0].size(); ++g) {
    EXPECT_EQ(runs[0][g].totalFitness, runs[1][g].totalFitness);
    EXPECT_EQ(runs[0][g].averageSize, runs[1][g].averageSize);
  }
  EXPECT_EQ(status[0], status[1]);
}

TEST(Simulation, TheProcessLocaleChangesNothing) {
  // Random constants are written as texts and every result is read back as a number:
  // a decimal comma in the process locale must not turn 0.5 into 0.
  const testing::DecimalCommaLocale comma;
  if (comma.Name().empty()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  std::vector<std::pair<TextPlace, std::string>> texts[2];
  std::vector<GenerationStatistics> runs[2];
  for (int i = 0; i < 2; ++i) {
    EngineFixture fx;  // the fixture itself writes its targets with the C library
    SmallProblem(fx);
    fx.env.randomNumericConstants = true;
    fx.env.numericDecimalPlaces = 3;
    fx.env.numericRangeHigh = 2;
    Simulation& sim = fx.Make();
    fx.random.Seed(11);
    if (i == 1) {
      ASSERT_TRUE(comma.Use());
    }
    sim.Run();
    std::setlocale(LC_NUMERIC, "C");
    texts[i] = fx.display.texts;
    runs[i] = fx.display.generations;
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t g = 0; g < runs[0].size(); ++g) EXPECT_EQ(runs[0][g].totalFitness, runs[1][g].totalFitness);
  // The texts that do not tell the time are the same too.
  ASSERT_EQ(texts[0].size(), texts[1].size());
  for (size_t t = 0; t < texts[0].size(); ++t) {
    const TextPlace place = texts[0][t].first;
    if (place == TextPlace::StartTime || place == TextPlace::TotalTime || place == TextPlace::GenerationTime) continue;
    EXPECT_EQ(texts[0][t].second, texts[1][t].second);
  }
}

// The two kinds of program the whole-run comparisons below make: an expression whose
// cases run in one pass, and statements.
struct ProgramVariant {
  const char* base;
  std::vector<const char*> names;
  DataType context;
};
const ProgramVariant kExpressionVariant{"&Result := RPB();", {"+", "*", "-"}, DataType::AnyValue};
const ProgramVariant kStatementVariant{"RPB(); &Result := &Result + &Argument0;", {":=", "+", "*", "If", ">"},
                                       DataType::Void};

Simulation& MakeVariant(EngineFixture& fx, const ProgramVariant& v) {
  fx.env.baseProgram = v.base;
  fx.env.attributes[0].available = true;
  fx.env.selectableAttributes = true;
  fx.selectable.Clear();
  for (const char* name : v.names) fx.selectable.AddName(name);
  return fx.Make(v.context);
}

// What a whole run reported, for comparing two ways of making it.
struct SeenRun {
  std::vector<GenerationStatistics> generations;
  std::vector<std::pair<int, double>> plots;
  std::vector<int> roll;
  int64_t evaluations = 0;
  std::string status;
};

SeenRun Seen(const EngineFixture& fx, Simulation& sim) {
  SeenRun s;
  s.generations = fx.display.generations;
  s.plots = fx.display.plots;
  for (const Individual& entry : sim.HonorRoll()) s.roll.push_back(entry.identifier);
  s.evaluations = sim.evaluations;
  s.status = sim.finalStatus;
  return s;
}

TEST(Simulation, EveryNumberOfThreadsGivesTheSameRun) {
  // Reports in the same order with the same figures, the same honor roll and the same
  // counts, whether one thread tests or several, for expressions and for statements.
  for (const ProgramVariant& v : {kExpressionVariant, kStatementVariant}) {
    std::vector<SeenRun> seen;
    // 3 threads again, with workers in every round however short the tests.
    for (int threads : {1, 2, 3, -3}) {
      EngineFixture fx;
      SmallProblem(fx);
      Simulation& sim = MakeVariant(fx, v);
      sim.threads = std::abs(threads);
      if (threads < 0)
        sim.makeSlotTesting = [threads](Simulation& s) { return std::make_unique<TestingPool>(s, -threads, 0); };
      fx.random.Seed(5);
      sim.Run();
      seen.push_back(Seen(fx, sim));
    }
    for (size_t t = 1; t < seen.size(); ++t) {
      ASSERT_EQ(seen[t].generations.size(), seen[0].generations.size()) << v.base;
      for (size_t g = 0; g < seen[0].generations.size(); ++g) {
        EXPECT_EQ(seen[t].generations[g].totalFitness, seen[0].generations[g].totalFitness);
        EXPECT_EQ(seen[t].generations[g].averageSize, seen[0].generations[g].averageSize);
      }
      EXPECT_EQ(seen[t].plots, seen[0].plots);
      EXPECT_EQ(seen[t].roll, seen[0].roll);
      EXPECT_EQ(seen[t].evaluations, seen[0].evaluations);
      EXPECT_EQ(seen[t].status, seen[0].status);
    }
  }
}

TEST(Simulation, CopiesTakeTheirParentsTestsWithTheSameRun) {
  // Reproduced Individuals take their parent's results instead of a test: the run's
  // reports and counts are those of a run that tests every one, on one thread and on
  // three, for one-pass cases, for statements, and through shrinkage mode (where the
  // results carry a depth term and the mode's first generation must test again).
  for (const ProgramVariant& v : {kExpressionVariant, kStatementVariant}) {
    for (const int threads : {1, 3}) {
      SeenRun seen[2];
      int64_t repeated[2] = {};
      for (const bool repeat : {false, true}) {
        EngineFixture fx;
        SmallProblem(fx);
        fx.env.populationSize = 60;
        fx.env.maxUnproductiveGenerations = 5;  // then shrinkage mode
        fx.env.shrinkageGenerations = 6;
        Simulation& sim = MakeVariant(fx, v);
        sim.repeatKnownTests = repeat;
        sim.stopAfterGeneration = 12;
        if (threads > 1)
          sim.makeSlotTesting = [threads](Simulation& s) { return std::make_unique<TestingPool>(s, threads, 0); };
        fx.random.Seed(7);
        sim.Run();
        seen[repeat ? 1 : 0] = Seen(fx, sim);
        repeated[repeat ? 1 : 0] = sim.repeatedTests;
      }
      EXPECT_EQ(repeated[0], 0) << v.base;
      EXPECT_GT(repeated[1], 0) << v.base;
      ASSERT_EQ(seen[1].generations.size(), seen[0].generations.size()) << v.base;
      bool shrank = false;
      for (size_t g = 0; g < seen[0].generations.size(); ++g) {
        EXPECT_EQ(seen[1].generations[g].totalFitness, seen[0].generations[g].totalFitness) << v.base << " " << g;
        EXPECT_EQ(seen[1].generations[g].evaluations, seen[0].generations[g].evaluations) << v.base << " " << g;
        shrank = shrank || seen[0].generations[g].mode == kShrinkageMode;
      }
      EXPECT_TRUE(shrank) << v.base;
      EXPECT_EQ(seen[1].plots, seen[0].plots) << v.base;
      EXPECT_EQ(seen[1].roll, seen[0].roll) << v.base;
      EXPECT_EQ(seen[1].evaluations, seen[0].evaluations) << v.base;
    }
  }
}

TEST(Simulation, StopReachesEveryThread) {
  EngineFixture fx;
  SmallProblem(fx);
  fx.env.baseProgram = "&Result := 0; While (TRUE) { &Result := RPB(); }";
  fx.env.maxEvaluations = 0;
  Simulation& sim = fx.Make();
  sim.threads = 3;
  // Stopped once every thread is inside an endless test.
  fx.pump.stopAt = 40 + 1 + 1 + 20;
  EXPECT_FALSE(sim.Run());
  EXPECT_EQ(sim.stoppedBy, StopReason::Interrupt);
  EXPECT_TRUE(fx.display.plots.empty());
}

TEST(Simulation, RunReportsInOrderAndCompletes) {
  EngineFixture fx;
  SmallProblem(fx);
  Simulation& sim = fx.Make();
  fx.random.Seed(7);
  const bool completed = sim.Run();
  EXPECT_TRUE(completed);
  EXPECT_EQ(fx.display.begun, 1);
  EXPECT_EQ(fx.display.ended, 1);
  EXPECT_EQ(fx.display.statuses.front(), "INITIAL POPULATION GENERATION");
  EXPECT_EQ(fx.display.statuses[1], "FITNESS TESTING");
  EXPECT_EQ(sim.finalStatus, "SIMULATION COMPLETE: " + std::to_string(sim.generations) + " TOTAL GENERATIONS");
  EXPECT_EQ(fx.display.statuses.back(), sim.finalStatus);
  ASSERT_EQ(static_cast<int>(fx.display.generations.size()), sim.generations);
  // bestEver never falls, the unproductive count follows it, and the mode changes once.
  double best = 0;
  bool shrinking = false;
  for (const GenerationStatistics& g : fx.display.generations) {
    EXPECT_GE(g.bestEver, best);
    if (g.bestEver == best) {
      EXPECT_GT(g.unproductive, 0);
    } else {
      EXPECT_EQ(g.unproductive, 0);
    }
    best = g.bestEver;
    if (shrinking) {
      EXPECT_EQ(g.mode, kShrinkageMode);
    }
    shrinking = g.mode == kShrinkageMode;
    EXPECT_NEAR(g.averageFitness, g.totalFitness / 20, 1e-12);
    EXPECT_LE(g.minDepth, g.maxDepth);
    EXPECT_LE(g.maxDepth, 4 + 1);
  }
  // The honor roll is best first and holds trees.
  for (size_t i = 0; i + 1 < sim.HonorRoll().size(); ++i) {
    EXPECT_GE(sim.HonorRoll()[i].fitness, sim.HonorRoll()[i + 1].fitness);
    EXPECT_NE(sim.HonorRoll()[i].tree, nullptr);
  }
  EXPECT_GT(sim.evaluations, 0);
}

// Each generation's figures are those of the population the run holds when it reports
// them, recounted here from the Individuals and their trees; the best ever, the counters
// and the mode follow the termination rules replayed from those recounts, and the run
// ends exactly where the rules end it.
TEST(Simulation, ReportedStatisticsAreThoseOfThePopulation) {
  EngineFixture fx;
  SmallProblem(fx);
  Simulation& sim = fx.Make();
  fx.random.Seed(7);
  struct Recount {
    GenerationStatistics figures;
    double honorRollBest = 0;
    int honorRollBestDepth = 0;
  };
  std::vector<Recount> recounts;
  fx.display.onGeneration = [&](const GenerationStatistics&) {
    Recount recount;
    GenerationStatistics& g = recount.figures;
    const std::vector<Individual>& population = sim.Population();
    ASSERT_EQ(population.size(), 20u);
    g.minSize = g.minDepth = std::numeric_limits<int>::max();
    double sizeSum = 0;
    double depthSum = 0;
    for (const Individual& individual : population) {
      ASSERT_TRUE(individual.tree);
      const int size = individual.tree->Size();
      const int depth = individual.tree->Depth();
      g.totalFitness += individual.fitness;
      g.bestOfGeneration = std::max(g.bestOfGeneration, individual.fitness);
      sizeSum += size;
      depthSum += depth;
      g.minSize = std::min(g.minSize, size);
      g.maxSize = std::max(g.maxSize, size);
      g.minDepth = std::min(g.minDepth, depth);
      g.maxDepth = std::max(g.maxDepth, depth);
    }
    g.averageFitness = g.totalFitness / 20;
    g.averageSize = sizeSum / 20;
    g.averageDepth = depthSum / 20;
    ASSERT_FALSE(sim.HonorRoll().empty());
    recount.honorRollBest = sim.HonorRoll().front().fitness;
    recount.honorRollBestDepth = sim.HonorRoll().front().tree->Depth();
    recounts.push_back(recount);
  };
  ASSERT_TRUE(sim.Run());
  const std::vector<GenerationStatistics>& reported = fx.display.generations;
  ASSERT_EQ(reported.size(), recounts.size());

  double bestEver = 0;
  int mode = kBreedingMode;
  int unproductive = 0;
  int shrinkage = 0;
  int64_t evaluations = 0;
  bool shrank = false;
  for (size_t k = 0; k < reported.size(); ++k) {
    SCOPED_TRACE(k + 1);
    const GenerationStatistics& r = reported[k];
    const GenerationStatistics& c = recounts[k].figures;
    EXPECT_EQ(r.generation, static_cast<int>(k + 1));
    EXPECT_EQ(r.mode, mode);
    EXPECT_DOUBLE_EQ(r.totalFitness, c.totalFitness);
    EXPECT_DOUBLE_EQ(r.averageFitness, c.averageFitness);
    EXPECT_EQ(r.bestOfGeneration, c.bestOfGeneration);
    EXPECT_DOUBLE_EQ(r.averageSize, c.averageSize);
    EXPECT_EQ(r.minSize, c.minSize);
    EXPECT_EQ(r.maxSize, c.maxSize);
    EXPECT_DOUBLE_EQ(r.averageDepth, c.averageDepth);
    EXPECT_EQ(r.minDepth, c.minDepth);
    EXPECT_EQ(r.maxDepth, c.maxDepth);
    // Every generation tests its whole population, and that evaluates something.
    EXPECT_GT(r.evaluations, evaluations);
    evaluations = r.evaluations;

    const double previousBest = bestEver;
    bestEver = std::max(bestEver, c.bestOfGeneration);
    EXPECT_EQ(r.bestEver, bestEver);
    EXPECT_EQ(recounts[k].honorRollBest, bestEver);  // the honor roll's first is the best ever
    if (mode == kShrinkageMode) ++shrinkage;
    unproductive = bestEver == previousBest ? unproductive + 1 : 0;
    EXPECT_EQ(r.unproductive, unproductive);
    EXPECT_EQ(r.shrinkageCount, shrinkage);

    // The termination rules: a limit reached ends the run when the best is as shallow
    // as the environment allows, or already shrinking (on a count); otherwise the run
    // goes on shrinking, its counters started again.
    const bool targetMet = MeetsFitnessThreshold(bestEver, fx.env.fitnessThreshold);
    const bool unproductiveLimit = unproductive == fx.env.maxUnproductiveGenerations;
    const bool shrinkageLimit = shrinkage == fx.env.shrinkageGenerations;
    bool ends = false;
    if (targetMet || unproductiveLimit || shrinkageLimit) {
      if (recounts[k].honorRollBestDepth == fx.env.minDepth) {
        ends = true;
      } else if (mode != kShrinkageMode) {
        mode = kShrinkageMode;
        unproductive = shrinkage = 0;
        shrank = true;
      } else {
        ends = unproductiveLimit || shrinkageLimit;
      }
    }
    EXPECT_EQ(ends, k + 1 == reported.size());
  }
  // The seed gives a run that goes through both modes.
  EXPECT_TRUE(shrank);
  EXPECT_EQ(sim.evaluations, evaluations);
  EXPECT_EQ(sim.finalStatus, "SIMULATION COMPLETE: " + std::to_string(reported.size()) + " TOTAL GENERATIONS");
}

TEST(Simulation, StopAfterGenerationEndsAfterItsStatistics) {
  EngineFixture fx;
  SmallProblem(fx);
  fx.env.maxUnproductiveGenerations = 100;
  fx.env.shrinkageGenerations = 100;
  fx.env.fitnessThreshold = 0;
  for (int limit : {1, 2}) {
    fx.display = {};
    Simulation& sim = fx.Make();
    sim.stopAfterGeneration = limit;
    EXPECT_FALSE(sim.Run());
    EXPECT_EQ(sim.generations, limit);
    // Every generation up to the limit reported its statistics.
    EXPECT_EQ(fx.display.generations.size(), static_cast<size_t>(limit));
    EXPECT_EQ(sim.finalStatus, "**SIMULATION CANCELED**");
    EXPECT_EQ(sim.stoppedBy, StopReason::MaxGenerations);
  }
}

TEST(Simulation, StopDuringTestingEndsAfterTheCurrentIndividual) {
  EngineFixture fx;
  SmallProblem(fx);
  Simulation& sim = fx.Make();
  // 40 pumps for the initial population, one after it, then one per Individual.
  fx.pump.stopAt = 40 + 1 + 5;
  EXPECT_FALSE(sim.Run());
  EXPECT_EQ(fx.display.plots.size(), 4u);
  EXPECT_EQ(fx.display.statuses.back(), "**SIMULATION CANCELED**");
}

TEST(Simulation, ShrinkageMultipliesTheMutationRate) {
  EngineFixture fx;
  SmallProblem(fx);
  fx.env.shrinkageGenerations = 0;  // shrinkage starts after the first generation
  fx.env.maxUnproductiveGenerations = 2;
  fx.env.honorRollSize = 0;  // no best tree, so never at the minimum depth
  Simulation& sim = fx.Make();
  sim.Run();
  EXPECT_DOUBLE_EQ(fx.env.mutationRatePercent, 25.0);
  ASSERT_GE(fx.display.generations.size(), 2u);
  EXPECT_EQ(fx.display.generations[0].mode, kBreedingMode);
  EXPECT_EQ(fx.display.generations[1].mode, kShrinkageMode);
}

TEST(Simulation, EmptyHonorRollAndEmptyPopulationEnd) {
  for (auto [population, roll] : {std::pair{0, 3}, std::pair{5, 0}, std::pair{1, 1}}) {
    EngineFixture fx;
    SmallProblem(fx);
    fx.env.populationSize = population;
    fx.env.honorRollSize = roll;
    Simulation& sim = fx.Make();
    EXPECT_TRUE(sim.Run());
    EXPECT_GE(sim.generations, 1);
    if (population == 1) {
      // One plot per generation, slot 0; no picture kept during testing.
      EXPECT_EQ(static_cast<int>(fx.display.plots.size()), sim.generations);
      for (const auto& plot : fx.display.plots) EXPECT_EQ(plot.first, 0);
    }
  }
}

TEST(Simulation, NoPossibleTerminalEndsTheRunWithOneMessage) {
  EngineFixture fx;
  SmallProblem(fx);
  fx.env.useArguments = false;  // and no other terminal kind
  Simulation& sim = fx.Make();
  EXPECT_FALSE(sim.Run());
  EXPECT_EQ(fx.messages.messages.size(), 1u);
  EXPECT_EQ(sim.generations, 0);
  EXPECT_EQ(sim.finalStatus, "**SIMULATION CANCELED**");
}

TEST(MeasureTree, AgreesWithDepthAndSizeOnEveryShape) {
  auto leaf = [] { return MakeNode(NodeCode::NumberConstant, "1"); };
  // Ten children on every node for three levels: more frames than the walk keeps inline.
  auto wide = std::make_unique<ProgramNode>(NodeCode::FunctionCall, "F");
  for (int k = 0; k < ProgramNode::kSlots; ++k) {
    wide->SetChild(k, std::make_unique<ProgramNode>(NodeCode::FunctionCall, "F"));
    for (int j = 0; j < ProgramNode::kSlots; ++j) wide->GetChild(k)->SetChild(j, leaf());
  }
  auto gap = std::make_unique<ProgramNode>(NodeCode::If, "If");
  gap->SetChild(9, MakeNode(NodeCode::Negate, "-", leaf()));
  auto chain = std::make_unique<ProgramNode>(NodeCode::NoOp, "");
  ProgramNode* last = chain.get();
  for (int i = 1; i < 50'000; ++i) {
    last->SetChild(0, leaf());
    last->SetChild(2, std::make_unique<ProgramNode>(NodeCode::NoOp, ""));
    last = last->GetChild(2);
  }
  const auto lone = leaf();
  EXPECT_EQ(MeasureTree(nullptr).depth, 0);
  EXPECT_EQ(MeasureTree(nullptr).size, 0);
  for (const ProgramNode* tree : {lone.get(), wide.get(), gap.get(), chain.get(), wide.get()}) {
    const TreeShape shape = MeasureTree(tree);
    EXPECT_EQ(shape.depth, tree->Depth());
    EXPECT_EQ(shape.size, tree->Size());
  }
  EXPECT_EQ(MeasureTree(wide.get()).size, 111);
  EXPECT_EQ(MeasureTree(gap.get()).depth, 3);
  EXPECT_EQ(MeasureTree(chain.get()).depth, 50'000);
}

TEST(CopyIndividual, KeepsDuplicateDeclarationsWithoutValues) {
  Individual source;
  source.fitness = 0.5;
  source.identifier = 12;
  source.tree = MakeNode(NodeCode::NumberConstant, "3");
  source.attributes.Declare(DataType::Number, "x", 0);
  source.attributes.Declare(DataType::String, "x", 1);
  source.attributes.Set("x", "v");
  Individual target;
  target.tree = MakeNode(NodeCode::NumberConstant, "old");
  CopyIndividual(target, source);
  EXPECT_EQ(target.fitness, 0.5);
  EXPECT_EQ(target.identifier, 12);
  EXPECT_EQ(Dump(target.tree.get()), "NumberConstant(\"3\")");
  EXPECT_NE(target.tree.get(), source.tree.get());
  ASSERT_EQ(target.attributes.Count(), 2);
  for (const auto& entry : target.attributes.Entries()) {
    EXPECT_EQ(entry.level, 0);
    EXPECT_EQ(entry.Value(), "");
  }
}

TEST(Simulation, StopEndsALongEvaluationAndDropsItsResult) {
  EngineFixture fx;
  SmallProblem(fx);
  fx.env.baseProgram = "&Result := 0; While (TRUE) { &Result := RPB(); }";
  fx.env.maxEvaluations = 0;  // nothing else would end the loop
  Simulation& sim = fx.Make();
  // 40 pumps for the initial population, one after it, one before the first test; the
  // next ones come from the interpreter's watch inside that test.
  fx.pump.stopAt = 40 + 1 + 1 + 3;
  EXPECT_FALSE(sim.Run());
  EXPECT_EQ(sim.stoppedBy, StopReason::Interrupt);
  EXPECT_TRUE(fx.display.plots.empty());  // the interrupted Individual was not reported
  EXPECT_EQ(sim.finalStatus, "**SIMULATION CANCELED**");
}

TEST(Simulation, StopEndsAHugeTournament) {
  EngineFixture fx;
  SmallProblem(fx);
  fx.env.tournamentSize = 2147483647;
  Simulation& sim = fx.Make();
  // The first generation is tested (40 + 1 + 20 pumps); breeding's first selection
  // then draws until a stop test sees the request.
  fx.pump.stopAt = 40 + 1 + 20 + 3;
  EXPECT_FALSE(sim.Run());
  EXPECT_EQ(sim.stoppedBy, StopReason::Interrupt);
  EXPECT_EQ(sim.generations, 1);
}

TEST(Simulation, StopDuringGenerationEndsBeforeTheFirstTest) {
  EngineFixture fx;
  SmallProblem(fx);
  Simulation& sim = fx.Make();
  fx.pump.stopAt = 7;  // within the fourth Individual's generation
  EXPECT_FALSE(sim.Run());
  EXPECT_EQ(sim.generations, 0);
  EXPECT_TRUE(fx.display.plots.empty());
  EXPECT_EQ(sim.Population()[3].tree, nullptr);  // the rest were never generated
}

// A display that runs out of memory at its nth plot.
class ExhaustingDisplay final : public testing::RecordingDisplay {
 public:
  void PlotFitness(int slot, double fitness) override {
    if (++count == failAt) throw std::bad_alloc();
    RecordingDisplay::PlotFitness(slot, fitness);
  }
  int count = 0;
  int failAt = 25;
};

TEST(Simulation, RunningOutOfMemoryCancelsWithAMessage) {
  EngineFixture fx;
  SmallProblem(fx);
  ExhaustingDisplay display;
  fx.Make();
  PreparedRun prepared = fx.simulation->Rules().Prepared();
  Simulation sim(prepared, display, fx.pump, fx.messages, fx.random);
  EXPECT_FALSE(sim.Run());
  EXPECT_EQ(sim.stoppedBy, StopReason::Error);
  EXPECT_EQ(sim.finalStatus, "**SIMULATION CANCELED**");
  EXPECT_EQ(fx.messages.messages, std::vector<std::string>{"The run ran out of memory and was cancelled."});
  EXPECT_EQ(display.ended, 1);
  EXPECT_EQ(display.statuses.back(), "**SIMULATION CANCELED**");
  // The honor roll made before is kept for the report.
  EXPECT_NE(sim.HonorRoll().front().tree, nullptr);
}

TEST(Simulation, TreesStayWithinTheNodeLimitThroughBreeding) {
  // Full trees of depth 64 pass any limit, so it binds; crossover and mutation must
  // keep to it as generation does.
  EngineFixture fx;
  SmallProblem(fx);
  fx.env.populationSize = 50;
  fx.env.maxDepth = 64;
  fx.env.generationStrategy = GenerationStrategy::Full;
  fx.env.mutationRatePercent = 50;
  fx.env.maxUnproductiveGenerations = 100;
  fx.env.shrinkageGenerations = 100;
  fx.env.fitnessThreshold = 0;
  fx.treeNodeLimit = 60;
  Simulation& sim = fx.Make();
  ASSERT_TRUE(sim.Rules().NodeLimitBinds());
  sim.stopAfterGeneration = 6;
  sim.Run();
  ASSERT_EQ(fx.display.generations.size(), 6u);
  for (const GenerationStatistics& generation : fx.display.generations) {
    EXPECT_LE(generation.maxSize, 60);
    EXPECT_GT(generation.maxSize, 30);
  }
}

TEST(Simulation, TheNodeLimitSharesTheRunsBudget) {
  EngineFixture fx;
  SmallProblem(fx);
  fx.env.populationSize = 200;
  fx.env.randomStrings = true;  // each node may carry a long text
  fx.env.stringLengthHigh = 65536;
  EXPECT_EQ(fx.Make().Rules().TreeNodeLimit(), kRunNodeBudget / (403 * 513));
}

TEST(Simulation, OrdinarySettingsNeedNoNodeCounting) {
  EngineFixture fx;
  SmallProblem(fx);
  EXPECT_FALSE(fx.Make().Rules().NodeLimitBinds());
  EXPECT_EQ(fx.simulation->Rules().TreeNodeLimit(), kMaxTreeNodes);
}

}  // namespace
}  // namespace kelvor
