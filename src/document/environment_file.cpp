#include "document/environment_file.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kelvor {

namespace {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

// ---- Writing ---------------------------------------------------------------------

class Writer {
 public:
  void Tag(uint16_t tag) { U16(tag); }
  void U16(uint16_t v) {
    out_ += static_cast<char>(v & 0xFF);
    out_ += static_cast<char>(v >> 8);
  }
  void U32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out_ += static_cast<char>((v >> shift) & 0xFF);
  }
  void Int(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Double(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    for (int shift = 0; shift < 64; shift += 8) out_ += static_cast<char>((bits >> shift) & 0xFF);
  }
  void Flag(bool v) { U16(v ? 1 : 0); }
  void TypeCode(int32_t v) { U16(static_cast<uint16_t>(v)); }
  void Text(std::string_view text) {
    const size_t n = text.size();
    if (n < 0xFF) {
      out_ += static_cast<char>(n);
    } else if (n < 0xFFFE) {
      out_ += static_cast<char>(0xFF);
      U16(static_cast<uint16_t>(n));
    } else {
      out_ += static_cast<char>(0xFF);
      U16(0xFFFF);
      U32(static_cast<uint32_t>(n));
    }
    out_.append(text);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// ---- Reading ---------------------------------------------------------------------

// Carries a reading failure to ReadEnvironment, which turns it into a result.
struct ReadFailure {
  std::string reason;
};

// The smallest number of bytes one record of each list can take, to refuse a count
// that the rest of the file cannot possibly hold before reading any of it.
constexpr size_t kMinRowBytes = 7 * 1 + 7 * 2;
constexpr size_t kMinFunctionBytes = 1 + 1 + 2 + 1 + 4;
constexpr size_t kMinAttributeBytes = 1 + 1 + 2 + 2;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  size_t Remaining() const { return bytes_.size() - at_; }
  size_t Position() const { return at_; }

  void Need(size_t n, std::string_view what) {
    if (n > Remaining()) {
      throw ReadFailure{"the file ends inside " + std::string(what) + " (byte " +
                        std::to_string(at_) + " of " + std::to_string(bytes_.size()) + ")"};
    }
  }
  uint8_t U8(std::string_view what) {
    Need(1, what);
    return static_cast<uint8_t>(bytes_[at_++]);
  }
  uint16_t U16(std::string_view what) {
    Need(2, what);
    const auto v = static_cast<uint16_t>(static_cast<uint8_t>(bytes_[at_]) |
                                         (static_cast<uint8_t>(bytes_[at_ + 1]) << 8));
    at_ += 2;
    return v;
  }
  uint32_t U32(std::string_view what) {
    Need(4, what);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes_[at_ + static_cast<size_t>(i)]);
    at_ += 4;
    return v;
  }
  int32_t Int(std::string_view what) { return static_cast<int32_t>(U32(what)); }
  double Double(std::string_view what) {
    Need(8, what);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(bytes_[at_ + static_cast<size_t>(i)]);
    at_ += 8;
    return std::bit_cast<double>(bits);
  }
  // Only bit 0 counts: 2 reads false, 3 true.
  bool Flag(std::string_view what) { return (U16(what) & 1) != 0; }
  // Widened without sign extension.
  int32_t TypeCode(std::string_view what) { return static_cast<int32_t>(U16(what)); }
  std::string Text(std::string_view what) {
    size_t n = U8(what);
    if (n == 0xFF) {
      n = U16(what);
      if (n == 0xFFFF) {
        n = U32(what);
      } else if (n == 0xFFFE) {
        throw ReadFailure{"a text stored in 16-bit characters in " + std::string(what) +
                          " (byte " + std::to_string(at_ - 3) + "), which is not supported"};
      }
    }
    // Checked before allocating: a length prefix alone must not size a buffer.
    Need(n, what);
    std::string text(bytes_.substr(at_, n));
    at_ += n;
    return text;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// A count read from the file, checked against what the model can hold.
int32_t ReadCount(Reader& in, std::string_view what, int32_t capacity) {
  const size_t at = in.Position();
  const int32_t count = in.Int(what);
  if (count < 0) {
    throw ReadFailure{"negative " + std::string(what) + " (" + std::to_string(count) +
                      ") at byte " + std::to_string(at)};
  }
  if (capacity >= 0 && count > capacity) {
    throw ReadFailure{std::string(what) + " " + std::to_string(count) + " at byte " +
                      std::to_string(at) + " exceeds the limit of " + std::to_string(capacity)};
  }
  return count;
}

void CheckRoom(const Reader& in, int32_t count, size_t minBytes, std::string_view what) {
  if (static_cast<size_t>(count) > in.Remaining() / minBytes) {
    throw ReadFailure{"the file ends before the " + std::to_string(count) + " " +
                      std::string(what) + " are complete (byte " +
                      std::to_string(in.Position()) + ")"};
  }
}

TargetRow ReadRow(Reader& in) {
  TargetRow row;
  for (auto& arg : row.args) arg = in.Text("a target row");
  row.target = in.Text("a target row");
  for (auto& type : row.argTypes) type = in.TypeCode("a target row");
  row.targetType = in.TypeCode("a target row");
  return row;
}

UserFunction ReadFunction(Reader& in) {
  UserFunction function;
  function.name = in.Text("a user function");
  function.returnType = in.Text("a user function");
  function.selected = in.Flag("a user function");
  function.body = in.Text("a user function");
  const int32_t count = ReadCount(in, "parameter count of user function \"" + function.name + "\"",
                                  kMaxParameters);
  function.parameters.resize(static_cast<size_t>(count));
  for (auto& parameter : function.parameters) {
    parameter.name = in.Text("a user function parameter");
    parameter.type = in.Text("a user function parameter");
  }
  return function;
}

AttributeDecl ReadAttribute(Reader& in) {
  AttributeDecl attribute;
  attribute.name = in.Text("an attribute");
  attribute.type = in.Text("an attribute");
  attribute.persistent = in.Flag("an attribute");
  attribute.available = in.Flag("an attribute");
  return attribute;
}

void ReadStream(Reader& in, Environment& env) {
  // The user-function and attribute arrays keep entries beyond their counts, as the
  // fixed arrays of the format do; the counts decide at the end what is in use.
  std::vector<UserFunction> functions;
  std::vector<AttributeDecl> attributes;
  int32_t functionCount = 0;
  int32_t attributeCount = 0;
  int32_t rowCount = 0;
  for (;;) {
    const uint16_t tag = in.U16("a tag");
    switch (tag) {
      case 0:
        functions.resize(static_cast<size_t>(functionCount));
        attributes.resize(static_cast<size_t>(attributeCount));
        env.userFunctions = std::move(functions);
        env.attributes = std::move(attributes);
        return;
      case 1: env.name = in.Text("the name"); break;
      case 2: env.description = in.Text("the description"); break;
      case 3: env.mutationRatePercent = in.Double("mutationRatePercent"); break;
      case 4: env.maxUnproductiveGenerations = in.Int("maxUnproductiveGenerations"); break;
      case 5: env.shrinkageGenerations = in.Int("shrinkageGenerations"); break;
      case 6: env.populationSize = in.Int("populationSize"); break;
      case 7: env.honorRollSize = in.Int("honorRollSize"); break;
      case 8: env.maxEvaluations = in.Int("maxEvaluations"); break;
      case 9: env.fitnessThreshold = in.Double("fitnessThreshold"); break;
      case 10: env.generationStrategy = in.Int("generationStrategy"); break;
      case 11: env.minDepth = in.Int("minDepth"); break;
      case 12: env.maxDepth = in.Int("maxDepth"); break;
      case 13: env.selectionStrategy = in.Int("selectionStrategy"); break;
      case 14: env.overselectionTopPercent = in.Double("overselectionTopPercent"); break;
      case 15: env.tournamentSize = in.Int("tournamentSize"); break;
      case 16: env.argumentCount = in.Int("argumentCount"); break;
      case 17: rowCount = ReadCount(in, "number of target rows", -1); break;
      case 18: {
        // The list is built from the count in force when the tag is met.
        CheckRoom(in, rowCount, kMinRowBytes, "target rows");
        std::vector<TargetRow> rows;
        rows.reserve(static_cast<size_t>(rowCount));
        for (int32_t i = 0; i < rowCount; ++i) rows.push_back(ReadRow(in));
        env.targetRows = std::move(rows);
        break;
      }
      case 19: {
        CheckRoom(in, functionCount, kMinFunctionBytes, "user functions");
        if (functions.size() < static_cast<size_t>(functionCount)) {
          functions.resize(static_cast<size_t>(functionCount));
        }
        for (int32_t i = 0; i < functionCount; ++i) {
          functions[static_cast<size_t>(i)] = ReadFunction(in);
        }
        break;
      }
      case 20:
        functionCount = ReadCount(in, "number of user functions", kMaxUserFunctions);
        break;
      case 21: env.baseProgram = in.Text("the base program"); break;
      case 22: env.rawFitnessFormula = in.Text("the raw fitness formula"); break;
      case 23: env.standardizedFitnessFormula = in.Text("the standardized fitness formula"); break;
      case 24:
        env.selectedBuiltinCount =
            ReadCount(in, "number of selected built-ins", kSelectedBuiltinSlots);
        for (auto& slot : env.selectedBuiltins) slot = in.Text("the selected built-ins");
        break;
      case 25:
        attributeCount = ReadCount(in, "number of attributes", kMaxAttributes);
        break;
      case 26: {
        CheckRoom(in, attributeCount, kMinAttributeBytes, "attributes");
        if (attributes.size() < static_cast<size_t>(attributeCount)) {
          attributes.resize(static_cast<size_t>(attributeCount));
        }
        for (int32_t i = 0; i < attributeCount; ++i) {
          attributes[static_cast<size_t>(i)] = ReadAttribute(in);
        }
        break;
      }
      case 27: env.selectableAttributes = in.Flag("selectableAttributes"); break;
      case 28: env.randomNumericConstants = in.Flag("randomNumericConstants"); break;
      case 29: env.numericDecimalPlaces = in.Int("numericDecimalPlaces"); break;
      case 30: env.numericRangeLow = in.Double("numericRangeLow"); break;
      case 31: env.numericRangeHigh = in.Double("numericRangeHigh"); break;
      case 32: env.randomBooleanConstants = in.Flag("randomBooleanConstants"); break;
      case 33: env.randomStrings = in.Flag("randomStrings"); break;
      case 34: env.asciiLow = in.Int("asciiLow"); break;
      case 35: env.asciiHigh = in.Int("asciiHigh"); break;
      case 36: env.stringLengthLow = in.Int("stringLengthLow"); break;
      case 37: env.stringLengthHigh = in.Int("stringLengthHigh"); break;
      case 38: env.useArguments = in.Flag("useArguments"); break;
      default:
        // Tags above 38 carry nothing: the next two bytes are the next tag.
        break;
    }
  }
}

}  // namespace

std::string WriteEnvironment(const Environment& env) {
  Writer out;
  out.Tag(1);
  out.Text(env.name);
  out.Tag(2);
  out.Text(env.description);
  out.Tag(3);
  out.Double(env.mutationRatePercent);
  out.Tag(4);
  out.Int(env.maxUnproductiveGenerations);
  out.Tag(5);
  out.Int(env.shrinkageGenerations);
  out.Tag(6);
  out.Int(env.populationSize);
  out.Tag(7);
  out.Int(env.honorRollSize);
  out.Tag(8);
  out.Int(env.maxEvaluations);
  out.Tag(9);
  out.Double(env.fitnessThreshold);
  out.Tag(10);
  out.Int(env.generationStrategy);
  out.Tag(12);  // maximum depth precedes minimum depth
  out.Int(env.maxDepth);
  out.Tag(11);
  out.Int(env.minDepth);
  out.Tag(13);
  out.Int(env.selectionStrategy);
  out.Tag(14);
  out.Double(env.overselectionTopPercent);
  out.Tag(15);
  out.Int(env.tournamentSize);
  out.Tag(16);
  out.Int(env.argumentCount);
  out.Tag(17);
  out.Int(static_cast<int32_t>(env.targetRows.size()));
  out.Tag(18);
  for (const TargetRow& row : env.targetRows) {
    for (const auto& arg : row.args) out.Text(arg);
    out.Text(row.target);
    for (const int32_t type : row.argTypes) out.TypeCode(type);
    out.TypeCode(row.targetType);
  }
  out.Tag(20);
  out.Int(static_cast<int32_t>(env.userFunctions.size()));
  out.Tag(19);
  for (const UserFunction& function : env.userFunctions) {
    out.Text(function.name);
    out.Text(function.returnType);
    out.Flag(function.selected);
    out.Text(function.body);
    out.Int(static_cast<int32_t>(function.parameters.size()));
    for (const Parameter& parameter : function.parameters) {
      out.Text(parameter.name);
      out.Text(parameter.type);
    }
  }
  out.Tag(24);
  out.Int(env.selectedBuiltinCount);
  for (const auto& slot : env.selectedBuiltins) out.Text(slot);
  out.Tag(21);
  out.Text(env.baseProgram);
  out.Tag(22);
  out.Text(env.rawFitnessFormula);
  out.Tag(23);
  out.Text(env.standardizedFitnessFormula);
  out.Tag(25);
  out.Int(static_cast<int32_t>(env.attributes.size()));
  out.Tag(26);
  for (const AttributeDecl& attribute : env.attributes) {
    out.Text(attribute.name);
    out.Text(attribute.type);
    out.Flag(attribute.persistent);
    out.Flag(attribute.available);
  }
  out.Tag(27);
  out.Flag(env.selectableAttributes);
  out.Tag(28);
  out.Flag(env.randomNumericConstants);
  out.Tag(29);
  out.Int(env.numericDecimalPlaces);
  out.Tag(30);
  out.Double(env.numericRangeLow);
  out.Tag(31);
  out.Double(env.numericRangeHigh);
  out.Tag(32);
  out.Flag(env.randomBooleanConstants);
  out.Tag(33);
  out.Flag(env.randomStrings);
  out.Tag(34);
  out.Int(env.asciiLow);
  out.Tag(35);
  out.Int(env.asciiHigh);
  out.Tag(36);
  out.Int(env.stringLengthLow);
  out.Tag(37);
  out.Int(env.stringLengthHigh);
  out.Tag(38);
  out.Flag(env.useArguments);
  out.Tag(0);
  return out.Take();
}

bool ReadEnvironment(std::string_view bytes, Environment& out, std::string& error) {
  Reader in(bytes);
  Environment fresh;
  try {
    ReadStream(in, fresh);
  } catch (const ReadFailure& failure) {
    error = failure.reason;
    return false;
  }
  out = std::move(fresh);
  return true;
}

bool LoadEnvironmentFile(const std::string& path, Environment& out, std::string& error) {
  std::string bytes;
  std::string reason;
  if (!ReadFileBytes(path, bytes, reason)) {
    error = "cannot read " + path + ": " + reason;
    return false;
  }
  if (!ReadEnvironment(bytes, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool SaveEnvironmentFile(const std::string& path, const Environment& environment,
                         std::string& error) {
  return SaveFileReplacing(path, WriteEnvironment(environment), error);
}

}  // namespace kelvor
