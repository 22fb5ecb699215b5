/*
 * Turns a run's state into bytes and reads it back. WriteCheckpoint lays out the payload as the
 * environment text, the seed and skip count, the run's counters, the random generator's words and
 * position, the population, the honor roll and the statistics of each generation;
 * SealCheckpointPayload wraps it in the magic text, the format version, the payload's length and
 * an FNV-1a checksum. ReadCheckpoint checks that wrapping, then ReadPayload reads the fields in
 * exactly the order they were written, so any field added must go into both at the same place. A
 * failed read becomes a ByteReadError that ReadCheckpoint and DecodeIndividual catch and word
 * through Reason; both fill a fresh object and move it into out only on success.
 */
#include "engine/checkpoint.h"

#include <bit>
#include <limits>
#include <memory>
#include <utility>

#include "core/byte_io.h"
#include "core/fnv1a.h"
#include "document/environment_file.h"
#include "document/run_limits.h"

namespace kelvor {

namespace {

// ---- Writing -------------------------------------------------------------------------

// Pre-order: each node's code, text and which of its slots hold children, then the
// children slot by slot.
void WriteTree(ByteWriter& out, const ProgramNode* tree) {
  // The node count comes first, and a count of 0 reads back as a null tree.
  out.U32(static_cast<uint32_t>(MeasureTree(tree).size));
  // The walk uses an explicit stack rather than recursion.
  std::vector<const ProgramNode*> pending;
  if (tree) pending.push_back(tree);
  while (!pending.empty()) {
    const ProgramNode* node = pending.back();
    pending.pop_back();
    out.I32(node->GetCode());
    out.Text32(node->GetText());
    uint16_t mask = 0;
    for (int k = 0; k < ProgramNode::kSlots; ++k)
      if (node->GetChild(k)) mask = static_cast<uint16_t>(mask | (1u << k));
    out.U16(mask);
    // Children are pushed from the highest slot down, so the lowest slot is popped first: a root
    // with children in slots 0 and 2 writes mask 0b101, then slot 0's whole subtree, then slot
    // 2's.
    for (int k = ProgramNode::kSlots - 1; k >= 0; --k)
      if (const ProgramNode* child = node->GetChild(k)) pending.push_back(child);
  }
}

void WriteIndividual(ByteWriter& out, const Individual& individual) {
  out.F64(individual.fitness);
  out.I32(individual.identifier);
  WriteTree(out, individual.tree.get());
  const auto& entries = individual.attributes.Entries();
  // Entries are written in the store's order, and ReadIndividual declares them again in that same
  // order.
  out.U32(static_cast<uint32_t>(entries.size()));
  for (const AttributeStore::Entry& entry : entries) {
    out.Text32(entry.name);
    out.I32(DataTypeCode(entry.type));
    out.I32(entry.level);
    out.Text32(entry.Value());
  }
}

void WriteStatistics(ByteWriter& out, const GenerationStatistics& s) {
  out.I32(s.generation);
  out.I32(s.mode);
  out.F64(s.totalFitness);
  out.F64(s.averageFitness);
  out.F64(s.bestOfGeneration);
  out.F64(s.bestEver);
  out.F64(s.averageDepth);
  out.I32(s.minDepth);
  out.I32(s.maxDepth);
  out.F64(s.averageSize);
  out.I32(s.minSize);
  out.I32(s.maxSize);
  out.I32(s.unproductive);
  out.I32(s.shrinkageCount);
  out.I64(s.evaluations);
}

// ---- Reading -------------------------------------------------------------------------

// A failed read in the checkpoint's words.
std::string Reason(const ByteReadError& failure) {
  switch (failure.kind) {
    case ByteReadError::Kind::Truncated:
      return "the checkpoint ends inside " + failure.what;
    case ByteReadError::Kind::TooMany:
      return "the checkpoint holds " + std::to_string(failure.count) + " " + failure.what + ", more than it can";
    case ByteReadError::Kind::Invalid:
      break;
  }
  return failure.what;
}

// Both bounds are inclusive; a value outside them fails the read with the name of the field.
int32_t ReadWithin(ByteReader& in, std::string_view what, int32_t low, int32_t high) {
  const int32_t v = in.I32(what);
  if (v < low || v > high) in.Fail("the checkpoint's " + std::string(what) + " is out of range");
  return v;
}

// The fewest bytes one element of each kind occupies as the writers lay it out. A node is a code,
// a text length and a mask (10). An entry is a name length, type, level and value length (16). An
// Individual is its fitness, identifier, node count and entry count (20). The statistics are eight
// 4-byte and seven 8-byte fields (88).
constexpr size_t kMinNodeBytes = 4 + 4 + 2;
constexpr size_t kMinEntryBytes = 4 + 4 + 4 + 4;
constexpr size_t kMinIndividualBytes = 8 + 4 + 4 + 4;
constexpr size_t kMinStatisticsBytes = 8 * 4 + 7 * 8;

ProgramNode::Ptr ReadTree(ByteReader& in) {
  const uint32_t count = in.Count32("tree nodes", kMinNodeBytes, static_cast<uint32_t>(kMaxTreeNodes));
  if (count == 0) return nullptr;
  struct Frame {
    ProgramNode* node;
    uint16_t pending;  // slots still to receive their child
    int depth;
  };
  std::vector<Frame> open;
  ProgramNode::Ptr root;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t code = in.I32("a tree node");
    std::string text(in.Text32("a tree node"));
    const uint16_t mask = in.U16("a tree node");
    if (mask >> ProgramNode::kSlots) in.Fail("a tree node of the checkpoint has slots no node has");
    auto node = std::make_unique<ProgramNode>(code, std::move(text));
    ProgramNode* raw = node.get();
    int depth = 1;
    if (open.empty()) {
      // An empty stack after a root means a complete tree was followed by more nodes.
      if (root) in.Fail("a tree of the checkpoint has nodes beyond its root's");
      root = std::move(node);
    } else {
      Frame& parent = open.back();
      const int slot = std::countr_zero(parent.pending);
      parent.pending = static_cast<uint16_t>(parent.pending & (parent.pending - 1));
      depth = parent.depth + 1;
      parent.node->SetChild(slot, std::move(node));
      if (parent.pending == 0) open.pop_back();
    }
    // Trees are walked recursively in places: none may be deeper than a run makes them.
    if (depth > Simulation::kMaxTreeDepth) in.Fail("a tree of the checkpoint is deeper than a run makes");
    // A node with children is pushed after it is attached, so the nodes that follow fill its slots
    // first, matching the writer's pre-order.
    if (mask != 0) open.push_back({raw, mask, depth});
  }
  // Frames left over mean the node count ended before every announced slot was filled.
  if (!open.empty()) in.Fail("a tree of the checkpoint lacks children its nodes announce");
  return root;
}

Individual ReadIndividual(ByteReader& in) {
  Individual individual;
  individual.fitness = in.F64("an Individual");
  individual.identifier = in.I32("an Individual");
  individual.tree = ReadTree(in);
  const uint32_t entries = in.Count32("attribute entries", kMinEntryBytes, 1u << 20);
  for (uint32_t e = 0; e < entries; ++e) {
    const std::string name(in.Text32("an attribute entry"));
    const DataType type = DataTypeOfCode(in.I32("an attribute entry"));
    // Levels are accepted from 0 through AttributeStore::kMaxLevel.
    const int32_t level = ReadWithin(in, "attribute level", 0, AttributeStore::kMaxLevel);
    const std::string value(in.Text32("an attribute entry"));
    // The newest entry of the name is the one just declared, duplicates included.
    individual.attributes.Declare(type, name, level);
    individual.attributes.Set(name, value);
  }
  return individual;
}

GenerationStatistics ReadStatistics(ByteReader& in) {
  GenerationStatistics s;
  s.generation = in.I32("the statistics");
  s.mode = in.I32("the statistics");
  s.totalFitness = in.F64("the statistics");
  s.averageFitness = in.F64("the statistics");
  s.bestOfGeneration = in.F64("the statistics");
  s.bestEver = in.F64("the statistics");
  s.averageDepth = in.F64("the statistics");
  s.minDepth = in.I32("the statistics");
  s.maxDepth = in.I32("the statistics");
  s.averageSize = in.F64("the statistics");
  s.minSize = in.I32("the statistics");
  s.maxSize = in.I32("the statistics");
  s.unproductive = in.I32("the statistics");
  s.shrinkageCount = in.I32("the statistics");
  s.evaluations = in.I64("the statistics");
  return s;
}

void ReadPayload(ByteReader& in, Checkpoint& checkpoint) {
  std::string error;
  if (!ReadEnvironment(in.Text32("the environment"), checkpoint.environment, error))
    in.Fail("the checkpoint's environment: " + error);
  checkpoint.seed = in.U32("the seed");
  checkpoint.skipDraws = in.U64("the seed");
  RunState& state = checkpoint.state;
  state.generation = ReadWithin(in, "generation", 0, std::numeric_limits<int32_t>::max());
  // The mode must lie between kInitialMode and kShrinkageMode, inclusive.
  state.generationMode = ReadWithin(in, "mode", kInitialMode, kShrinkageMode);
  state.bestEver = in.F64("the counters");
  state.unproductive = in.I32("the counters");
  state.shrinkage = in.I32("the counters");
  state.nextIdentifier = in.I32("the counters");
  state.evaluations = in.I64("the counters");
  state.shownMessages = in.U32("the counters");
  for (uint32_t& word : state.random.words) word = in.U32("the random generator");
  // The position may equal kStateWords itself, not only index a word.
  state.random.index = ReadWithin(in, "random generator position", 0, MersenneRandom::kStateWords);
  state.random.seed = in.U32("the random generator");
  state.random.draws = in.U64("the random generator");
  const uint32_t population = in.Count32("Individuals", kMinIndividualBytes, kMaxPopulationSize);
  for (uint32_t i = 0; i < population; ++i) state.population.push_back(ReadIndividual(in));
  const uint32_t roll = in.Count32("honor roll entries", kMinIndividualBytes, kMaxPopulationSize);
  for (uint32_t i = 0; i < roll; ++i) state.honorRoll.push_back(ReadIndividual(in));
  const uint32_t generations = in.Count32("generation statistics", kMinStatisticsBytes, 1u << 30);
  for (uint32_t g = 0; g < generations; ++g) checkpoint.history.push_back(ReadStatistics(in));
  // The payload must be used up exactly; trailing bytes are an error.
  if (in.Remaining() != 0) in.Fail("the checkpoint has bytes after its end");
}

}  // namespace

std::string WriteCheckpoint(const Checkpoint& checkpoint) {
  ByteWriter payload;
  payload.Text32(WriteEnvironment(checkpoint.environment));
  payload.U32(checkpoint.seed);
  payload.U64(checkpoint.skipDraws);
  const RunState& state = checkpoint.state;
  payload.I32(state.generation);
  payload.I32(state.generationMode);
  payload.F64(state.bestEver);
  payload.I32(state.unproductive);
  payload.I32(state.shrinkage);
  payload.I32(state.nextIdentifier);
  payload.I64(state.evaluations);
  payload.U32(state.shownMessages);
  for (const uint32_t word : state.random.words) payload.U32(word);
  payload.I32(state.random.index);
  payload.U32(state.random.seed);
  payload.U64(state.random.draws);
  payload.U32(static_cast<uint32_t>(state.population.size()));
  for (const Individual& individual : state.population) WriteIndividual(payload, individual);
  payload.U32(static_cast<uint32_t>(state.honorRoll.size()));
  for (const Individual& entry : state.honorRoll) WriteIndividual(payload, entry);
  payload.U32(static_cast<uint32_t>(checkpoint.history.size()));
  for (const GenerationStatistics& statistics : checkpoint.history) WriteStatistics(payload, statistics);

  return SealCheckpointPayload(payload.Take());
}

std::string SealCheckpointPayload(std::string_view payload) {
  ByteWriter file;
  file.Raw(kCheckpointMagic);
  file.U32(kCheckpointVersion);
  // The length lets the reader check that exactly the 8 checksum bytes follow the payload.
  file.U64(payload.size());
  file.Raw(payload);
  // The checksum covers only the payload, not the header before it.
  file.U64(Fnv1a(payload));
  return file.Take();
}

std::string EncodeIndividual(const Individual& individual) {
  ByteWriter out;
  WriteIndividual(out, individual);
  return out.Take();
}

bool DecodeIndividual(std::string_view bytes, Individual& out, std::string& error) {
  try {
    ByteReader in(bytes);
    Individual individual = ReadIndividual(in);
    // A single Individual must fill bytes exactly.
    if (in.Remaining() != 0) in.Fail("an Individual has bytes after its end");
    out = std::move(individual);
    return true;
  } catch (const ByteReadError& failure) {
    error = Reason(failure);
    return false;
  }
}

bool ReadCheckpoint(std::string_view bytes, Checkpoint& out, std::string& error) {
  try {
    ByteReader file(bytes);
    // The magic text is compared before any read, so a file of another kind gets this message
    // rather than a truncation error.
    if (bytes.substr(0, kCheckpointMagic.size()) != kCheckpointMagic) file.Fail("this is not a Kelvor checkpoint");
    file.Bytes(kCheckpointMagic.size(), "the magic text");
    const uint32_t version = file.U32("the header");
    if (version != kCheckpointVersion)
      file.Fail("the checkpoint has format version " + std::to_string(version) + "; this Kelvor reads version " +
                std::to_string(kCheckpointVersion));
    const uint64_t length = file.U64("the header");
    // The length is compared with what remains before subtracting, so the unsigned subtraction
    // cannot wrap. With 100 bytes left, only a length of 92 passes.
    if (length > file.Remaining() || file.Remaining() - length != 8)
      file.Fail("the checkpoint is cut short or has bytes after its end");
    const std::string_view payload = file.Bytes(static_cast<size_t>(length), "the payload");
    if (file.U64("the checksum") != Fnv1a(payload)) file.Fail("the checkpoint is damaged (checksum mismatch)");
    // Parsing into a fresh Checkpoint leaves out unchanged when any later read fails.
    Checkpoint fresh;
    ByteReader in(payload);
    ReadPayload(in, fresh);
    out = std::move(fresh);
    return true;
  } catch (const ByteReadError& failure) {
    error = Reason(failure);
    return false;
  }
}

}  // namespace kelvor
