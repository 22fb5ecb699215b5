#pragma once
// An Individual of a population: its tree, its fitness and its attribute store.

#include <cstdint>

#include "core/program_node.h"
#include "language/attribute_store.h"

namespace kelvor {

// Depth (root 1) and node count of a tree, in one walk over all ten slots of every
// node; 0 and 0 for no tree.
struct TreeShape {
  int depth = 0;
  int size = 0;
};
TreeShape MeasureTree(const ProgramNode* tree);

struct Individual {
  double fitness = 0.0;
  ProgramNode::Ptr tree;
  int identifier = -1;
  AttributeStore attributes;
  // What testing and breeding learnt of the tree, so that breeding from it need not walk
  // it again: its shape (size 0: not known), and whether it passed the type check.
  TreeShape shape;
  bool checked = false;
  // What a test of the tree gave, for unchanged copies of it: its Evaluate calls, the
  // mode it was made in, and whether a copy's test would give the same (the test began
  // from a store holding only the run's declarations, empty, and left no other entry, so
  // that a copy begins from the same store).
  struct TestRecord {
    bool repeatable = false;
    bool shrinking = false;
    int64_t evaluations = 0;
  };
  TestRecord tested;
};

// target takes source's fitness, identifier, a deep copy of its tree and what is known of it; its store is
// rebuilt with source's declarations (all at level 0, values empty).
void CopyIndividual(Individual& target, const Individual& source);
// The store part of CopyIndividual.
void CopyDeclarations(AttributeStore& target, const AttributeStore& source);

}  // namespace kelvor
