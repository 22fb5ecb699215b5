#include "engine/checkpoint.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "core/fnv1a.h"
#include "document/environment_file.h"
#include "document/run_limits.h"

namespace kelvor {

namespace {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

// ---- Writing -------------------------------------------------------------------------

class Out {
 public:
  void U8(uint8_t v) { bytes_ += static_cast<char>(v); }
  void U16(uint16_t v) { Little(v, 2); }
  void U32(uint32_t v) { Little(v, 4); }
  void U64(uint64_t v) { Little(v, 8); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void F64(double v) { U64(std::bit_cast<uint64_t>(v)); }
  void Text(std::string_view text) {
    U32(static_cast<uint32_t>(text.size()));
    bytes_.append(text);
  }
  std::string& Bytes() { return bytes_; }

 private:
  void Little(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::string bytes_;
};

// Pre-order: each node's code, text and which of its slots hold children, then the
// children slot by slot.
void WriteTree(Out& out, const ProgramNode* tree) {
  out.U32(static_cast<uint32_t>(MeasureTree(tree).size));
  std::vector<const ProgramNode*> pending;
  if (tree) pending.push_back(tree);
  while (!pending.empty()) {
    const ProgramNode* node = pending.back();
    pending.pop_back();
    out.I32(node->GetCode());
    out.Text(node->GetText());
    uint16_t mask = 0;
    for (int k = 0; k < ProgramNode::kSlots; ++k)
      if (node->GetChild(k)) mask = static_cast<uint16_t>(mask | (1u << k));
    out.U16(mask);
    for (int k = ProgramNode::kSlots - 1; k >= 0; --k)
      if (const ProgramNode* child = node->GetChild(k)) pending.push_back(child);
  }
}

void WriteIndividual(Out& out, const Individual& individual) {
  out.F64(individual.fitness);
  out.I32(individual.identifier);
  WriteTree(out, individual.tree.get());
  const auto& entries = individual.attributes.Entries();
  out.U32(static_cast<uint32_t>(entries.size()));
  for (const AttributeStore::Entry& entry : entries) {
    out.Text(entry.name);
    out.I32(DataTypeCode(entry.type));
    out.I32(entry.level);
    out.Text(entry.Value());
  }
}

void WriteStatistics(Out& out, const GenerationStatistics& s) {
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

struct Failure {
  std::string reason;
};

class In {
 public:
  explicit In(std::string_view bytes) : bytes_(bytes) {}
  size_t Remaining() const { return bytes_.size() - at_; }
  void Need(size_t n, std::string_view what) const {
    if (n > Remaining()) throw Failure{"the checkpoint ends inside " + std::string(what)};
  }
  uint64_t Little(int n, std::string_view what) {
    Need(static_cast<size_t>(n), what);
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes_[at_ + static_cast<size_t>(i)]);
    at_ += static_cast<size_t>(n);
    return v;
  }
  uint8_t U8(std::string_view what) { return static_cast<uint8_t>(Little(1, what)); }
  uint16_t U16(std::string_view what) { return static_cast<uint16_t>(Little(2, what)); }
  uint32_t U32(std::string_view what) { return static_cast<uint32_t>(Little(4, what)); }
  uint64_t U64(std::string_view what) { return Little(8, what); }
  int32_t I32(std::string_view what) { return static_cast<int32_t>(U32(what)); }
  int64_t I64(std::string_view what) { return static_cast<int64_t>(U64(what)); }
  double F64(std::string_view what) { return std::bit_cast<double>(U64(what)); }
  std::string Text(std::string_view what) {
    const uint32_t n = U32(what);
    Need(n, what);  // before allocating: a length alone must not size a buffer
    std::string text(bytes_.substr(at_, n));
    at_ += n;
    return text;
  }
  // A count of records of at least minBytes each, checked against what is left.
  uint32_t Count(std::string_view what, size_t minBytes, uint32_t most) {
    const uint32_t n = U32(what);
    if (n > most || static_cast<uint64_t>(n) * minBytes > Remaining())
      throw Failure{"the checkpoint holds " + std::to_string(n) + " " + std::string(what) +
                    ", more than it can"};
    return n;
  }
  int32_t Within(std::string_view what, int32_t low, int32_t high) {
    const int32_t v = I32(what);
    if (v < low || v > high) throw Failure{"the checkpoint's " + std::string(what) + " is out of range"};
    return v;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

constexpr size_t kMinNodeBytes = 4 + 4 + 2;
constexpr size_t kMinEntryBytes = 4 + 4 + 4 + 4;
constexpr size_t kMinIndividualBytes = 8 + 4 + 4 + 4;
constexpr size_t kMinStatisticsBytes = 8 * 4 + 7 * 8;

ProgramNode::Ptr ReadTree(In& in) {
  const uint32_t count = in.Count("tree nodes", kMinNodeBytes, static_cast<uint32_t>(kMaxTreeNodes));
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
    std::string text = in.Text("a tree node");
    const uint16_t mask = in.U16("a tree node");
    if (mask >> ProgramNode::kSlots) throw Failure{"a tree node of the checkpoint has slots no node has"};
    auto node = std::make_unique<ProgramNode>(code, std::move(text));
    ProgramNode* raw = node.get();
    int depth = 1;
    if (open.empty()) {
      if (root) throw Failure{"a tree of the checkpoint has nodes beyond its root's"};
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
    if (depth > Simulation::kMaxTreeDepth) throw Failure{"a tree of the checkpoint is deeper than a run makes"};
    if (mask != 0) open.push_back({raw, mask, depth});
  }
  if (!open.empty()) throw Failure{"a tree of the checkpoint lacks children its nodes announce"};
  return root;
}

Individual ReadIndividual(In& in) {
  Individual individual;
  individual.fitness = in.F64("an Individual");
  individual.identifier = in.I32("an Individual");
  individual.tree = ReadTree(in);
  const uint32_t entries = in.Count("attribute entries", kMinEntryBytes, 1u << 20);
  for (uint32_t e = 0; e < entries; ++e) {
    const std::string name = in.Text("an attribute entry");
    const DataType type = DataTypeOfCode(in.I32("an attribute entry"));
    const int32_t level = in.Within("attribute level", 0, AttributeStore::kMaxLevel);
    const std::string value = in.Text("an attribute entry");
    // The newest entry of the name is the one just declared, duplicates included.
    individual.attributes.Declare(type, name, level);
    individual.attributes.Set(name, value);
  }
  return individual;
}

GenerationStatistics ReadStatistics(In& in) {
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

void ReadPayload(In& in, Checkpoint& checkpoint) {
  std::string error;
  if (!ReadEnvironment(in.Text("the environment"), checkpoint.environment, error))
    throw Failure{"the checkpoint's environment: " + error};
  checkpoint.seed = in.U32("the seed");
  checkpoint.skipDraws = in.U64("the seed");
  RunState& state = checkpoint.state;
  state.generation = in.Within("generation", 0, std::numeric_limits<int32_t>::max());
  state.generationMode = in.Within("mode", kInitialMode, kShrinkageMode);
  state.bestEver = in.F64("the counters");
  state.unproductive = in.I32("the counters");
  state.shrinkage = in.I32("the counters");
  state.nextIdentifier = in.I32("the counters");
  state.evaluations = in.I64("the counters");
  state.shownMessages = in.U32("the counters");
  for (uint32_t& word : state.random.words) word = in.U32("the random generator");
  state.random.index = in.Within("random generator position", 0, MersenneRandom::kStateWords);
  state.random.seed = in.U32("the random generator");
  state.random.draws = in.U64("the random generator");
  const uint32_t population = in.Count("Individuals", kMinIndividualBytes, kMaxPopulationSize);
  for (uint32_t i = 0; i < population; ++i) state.population.push_back(ReadIndividual(in));
  const uint32_t roll = in.Count("honor roll entries", kMinIndividualBytes, kMaxPopulationSize);
  for (uint32_t i = 0; i < roll; ++i) state.honorRoll.push_back(ReadIndividual(in));
  const uint32_t generations = in.Count("generation statistics", kMinStatisticsBytes, 1u << 30);
  for (uint32_t g = 0; g < generations; ++g) checkpoint.history.push_back(ReadStatistics(in));
  if (in.Remaining() != 0) throw Failure{"the checkpoint has bytes after its end"};
}

}  // namespace

std::string WriteCheckpoint(const Checkpoint& checkpoint) {
  Out payload;
  payload.Text(WriteEnvironment(checkpoint.environment));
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

  return SealCheckpointPayload(payload.Bytes());
}

std::string SealCheckpointPayload(std::string_view payload) {
  Out file;
  file.Bytes().append(kCheckpointMagic);
  file.U32(kCheckpointVersion);
  file.U64(payload.size());
  file.Bytes().append(payload);
  file.U64(Fnv1a(payload));
  return std::move(file.Bytes());
}

std::string EncodeIndividual(const Individual& individual) {
  Out out;
  WriteIndividual(out, individual);
  return std::move(out.Bytes());
}

bool DecodeIndividual(std::string_view bytes, Individual& out, std::string& error) {
  try {
    In in(bytes);
    Individual individual = ReadIndividual(in);
    if (in.Remaining() != 0) throw Failure{"an Individual has bytes after its end"};
    out = std::move(individual);
    return true;
  } catch (const Failure& failure) {
    error = failure.reason;
    return false;
  }
}

bool ReadCheckpoint(std::string_view bytes, Checkpoint& out, std::string& error) {
  try {
    if (bytes.substr(0, kCheckpointMagic.size()) != kCheckpointMagic)
      throw Failure{"this is not a Kelvor checkpoint"};
    In header(bytes.substr(kCheckpointMagic.size()));
    const uint32_t version = header.U32("the header");
    if (version != kCheckpointVersion)
      throw Failure{"the checkpoint has format version " + std::to_string(version) + "; this Kelvor reads version " +
                    std::to_string(kCheckpointVersion)};
    const uint64_t length = header.U64("the header");
    const size_t start = kCheckpointMagic.size() + 12;
    if (length > bytes.size() - start || bytes.size() - start - length != 8)
      throw Failure{"the checkpoint is cut short or has bytes after its end"};
    const std::string_view payload = bytes.substr(start, static_cast<size_t>(length));
    In trailer(bytes.substr(start + static_cast<size_t>(length)));
    if (trailer.U64("the checksum") != Fnv1a(payload)) throw Failure{"the checkpoint is damaged (checksum mismatch)"};
    Checkpoint fresh;
    In in(payload);
    ReadPayload(in, fresh);
    out = std::move(fresh);
    return true;
  } catch (const Failure& failure) {
    error = failure.reason;
    return false;
  }
}

}  // namespace kelvor
