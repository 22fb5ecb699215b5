#pragma once
// How a run gets the Individuals of a generation tested when it does not test them one
// by one itself: generation and breeding hand over each population slot once it is
// final (Publish), and the run loop takes the results in population order (Take), then
// reports them exactly as a run that tested them itself. Whoever tests a slot leaves its
// Individual (the attribute store included) as the test leaves it.

#include <cstdint>
#include <vector>

#include "engine/simulation.h"

namespace kelvor {

class SlotTesting {
 public:
  struct Result {
    double fitness = 0;
    TreeShape shape;
    int64_t evaluations = 0;
    bool interrupted = false;  // a stop request ended the test: no result
  };

  virtual ~SlotTesting() = default;
  // A new round of slots 0 .. slots-1, none of them final yet; the round's tests are made
  // in shrinkage mode or not.
  virtual void BeginRound(int slots, bool shrinking) = 0;
  // Slots 0 .. ready-1 are final and may be tested.
  virtual void Publish(int ready) = 0;
  // The result of published slot i, waited for while the run's messages are pumped.
  virtual Result Take(int i) = 0;
  // Trees nobody reads any more (the last generation's), freed wherever it costs the
  // run's thread least.
  virtual void Discard(std::vector<ProgramNode::Ptr> trees) { trees.clear(); }
};

}  // namespace kelvor
