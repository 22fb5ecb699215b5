/*
 * Measures a tree's depth and node count in one walk, and copies an Individual: its tree deeply,
 * its known shape and test record as they stand, and only its store's declarations, rebuilt at
 * level 0.
 */
#include "engine/individual.h"

#include "core/tree_walk.h"

namespace kelvor {

TreeShape MeasureTree(const ProgramNode* tree) {
  TreeShape shape;
  WalkTree(tree, [&shape](const ProgramNode*, int depth) {
    ++shape.size;
    if (depth > shape.depth) shape.depth = depth;
  });
  return shape;
}

void CopyDeclarations(AttributeStore& target, const AttributeStore& source) {
  // Without this, copying a store onto itself would clear the entries it is about to read.
  if (&target == &source) return;
  target.Clear();
  for (const auto& entry : source.Entries()) target.Declare(entry.type, entry.name, 0);
}

void CopyIndividual(Individual& target, const Individual& source) {
  if (&target == &source) return;
  target.fitness = source.fitness;
  target.identifier = source.identifier;
  target.tree = source.tree ? source.tree->Copy() : nullptr;
  target.shape = source.shape;
  target.checked = source.checked;
  target.tested = source.tested;
  CopyDeclarations(target.attributes, source.attributes);
}

}  // namespace kelvor
