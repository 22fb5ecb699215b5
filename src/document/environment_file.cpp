#include "document/environment_file.h"

#include "document/environment_fields.h"
#include "document/environment_json.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace kelvor {

namespace {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

// ---- Writing ---------------------------------------------------------------------

// Writes the bytes of the file, or only counts them (to measure a file before it is
// made).
class Writer {
 public:
  explicit Writer(bool countOnly = false) : countOnly_(countOnly) {}
  void Tag(uint16_t tag) { U16(tag); }
  void U16(uint16_t v) {
    Byte(static_cast<char>(v & 0xFF));
    Byte(static_cast<char>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<char>((v >> shift) & 0xFF));
  }
  void Int(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Double(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    for (int shift = 0; shift < 64; shift += 8) Byte(static_cast<char>((bits >> shift) & 0xFF));
  }
  void Flag(bool v) { U16(v ? 1 : 0); }
  void TypeCode(int32_t v) { U16(static_cast<uint16_t>(v)); }
  void Text(std::string_view text) {
    const size_t n = text.size();
    if (n < 0xFF) {
      Byte(static_cast<char>(n));
    } else if (n < 0xFFFE) {
      Byte(static_cast<char>(0xFF));
      U16(static_cast<uint16_t>(n));
    } else {
      Byte(static_cast<char>(0xFF));
      U16(0xFFFF);
      U32(static_cast<uint32_t>(n));
    }
    if (countOnly_) counted_ += text.size();
    else out_.append(text);
  }
  std::string Take() { return std::move(out_); }
  size_t Counted() const { return counted_; }

 private:
  void Byte(char c) {
    if (countOnly_) ++counted_;
    else out_ += c;
  }
  bool countOnly_;
  size_t counted_ = 0;
  std::string out_;
};

// ---- Reading ---------------------------------------------------------------------

// Carries a reading failure to ReadEnvironment, which turns it into a result.
struct ReadFailure {
  std::string reason;
};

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

// ---- Records: one description, read and written --------------------------------------

// The fields of a record in the order the file holds them, each through Io::Field; the
// reader and the writer are one description run in two directions.
template <class Io, class Record>
void TransferRecord(Io& io, Record& record, std::string_view what);

// Writes fields and records (Io for TransferRecord).
class RecordWriter {
 public:
  explicit RecordWriter(Writer& out) : out_(out) {}
  void Field(FieldKind, const std::string& text, std::string_view) { out_.Text(text); }
  void Field(FieldKind, bool flag, std::string_view) { out_.Flag(flag); }
  void Field(FieldKind, int32_t value, std::string_view) { out_.Int(value); }
  void Field(FieldKind, DataType type, std::string_view) { out_.TypeCode(DataTypeCode(type)); }
  void Field(FieldKind, const std::array<std::string, kMaxArguments>& texts, std::string_view) {
    for (const std::string& text : texts) out_.Text(text);
  }
  void Field(FieldKind, const std::array<DataType, kMaxArguments>& types, std::string_view) {
    for (const DataType type : types) out_.TypeCode(DataTypeCode(type));
  }
  void Field(FieldKind, const std::vector<Parameter>& parameters, std::string_view) {
    out_.Int(static_cast<int32_t>(parameters.size()));
    for (const Parameter& parameter : parameters) TransferRecord(*this, parameter, "");
  }

 private:
  Writer& out_;
};

// Reads fields and records (Io for TransferRecord); what names the record in errors.
class RecordReader {
 public:
  RecordReader(Reader& in, std::string_view what) : in_(in), what_(what) {}
  void Field(FieldKind, std::string& text, std::string_view name) {
    text = in_.Text(what_);
    if (name == "name") recordName_ = text;  // named in a later field's error
  }
  void Field(FieldKind, bool& flag, std::string_view) { flag = in_.Flag(what_); }
  void Field(FieldKind, int32_t& value, std::string_view) { value = in_.Int(what_); }
  void Field(FieldKind, DataType& type, std::string_view) { type = DataTypeOfCode(in_.TypeCode(what_)); }
  void Field(FieldKind, std::array<std::string, kMaxArguments>& texts, std::string_view) {
    for (std::string& text : texts) text = in_.Text(what_);
  }
  void Field(FieldKind, std::array<DataType, kMaxArguments>& types, std::string_view) {
    for (DataType& type : types) type = DataTypeOfCode(in_.TypeCode(what_));
  }
  void Field(FieldKind, std::vector<Parameter>& parameters, std::string_view) {
    const int32_t count =
        ReadCount(in_, "parameter count of user function \"" + recordName_ + "\"", kMaxParameters);
    parameters.resize(static_cast<size_t>(count));
    RecordReader parameterReader(in_, "a user function parameter");
    for (Parameter& parameter : parameters) TransferRecord(parameterReader, parameter, "");
  }

 private:
  Reader& in_;
  std::string_view what_;
  std::string recordName_;
};

template <class Io, class Record>
void TransferRecord(Io& io, Record& record, std::string_view) {
  auto field = [&io](std::string_view name, FieldKind kind, auto& member) { io.Field(kind, member, name); };
  using Plain = std::remove_const_t<Record>;
  if constexpr (std::is_same_v<Plain, TargetRow>) VisitTargetRowFields(record, field);
  if constexpr (std::is_same_v<Plain, UserFunction>) VisitUserFunctionFields(record, field);
  if constexpr (std::is_same_v<Plain, Parameter>) VisitParameterFields(record, field);
  if constexpr (std::is_same_v<Plain, AttributeDecl>) VisitAttributeFields(record, field);
}

// ---- The environment -------------------------------------------------------------

// The smallest number of bytes one record of each list can take, to refuse a count
// that the rest of the file cannot possibly hold before reading any of it.
constexpr size_t kMinRowBytes = kMinTargetRowFileBytes;
constexpr size_t kMinFunctionBytes = 1 + 1 + 2 + 1 + 4;
constexpr size_t kMinAttributeBytes = 1 + 1 + 2 + 2;

// Reads a stream of tags into env. The user-function and attribute arrays keep entries
// beyond their counts, as the fixed arrays of the format do; the counts decide at the
// end what is in use.
class StreamReader {
 public:
  StreamReader(Reader& in, Environment& env) : in_(in), env_(env) {}

  void Run() {
    for (;;) {
      const uint16_t tag = in_.U16("a tag");
      if (tag == 0) break;
      // Tags the table does not know carry nothing: the next two bytes are the next tag.
      VisitEnvironmentFields(env_, [&](const FieldInfo& info, auto& member) {
        if (tag == info.tag) ReadField(info, member);
        if (tag == info.listTag) ReadList(info, member);
      });
    }
    functions_.resize(static_cast<size_t>(functionCount_));
    attributes_.resize(static_cast<size_t>(attributeCount_));
    env_.userFunctions = std::move(functions_);
    env_.attributes = std::move(attributes_);
  }

 private:
  void ReadField(const FieldInfo& info, std::string& text) { text = in_.Text(info.what); }
  void ReadField(const FieldInfo& info, int32_t& value) { value = in_.Int(info.what); }
  template <class Enum>
    requires std::is_enum_v<Enum>
  void ReadField(const FieldInfo& info, Enum& value) {
    value = static_cast<Enum>(in_.Int(info.what));
  }
  void ReadField(const FieldInfo& info, double& value) { value = in_.Double(info.what); }
  void ReadField(const FieldInfo& info, bool& flag) { flag = in_.Flag(info.what); }
  void ReadField(const FieldInfo& info, std::vector<TargetRow>&) { rowCount_ = Count(info, -1); }
  void ReadField(const FieldInfo& info, std::vector<UserFunction>&) { functionCount_ = Count(info, kMaxUserFunctions); }
  void ReadField(const FieldInfo& info, std::vector<AttributeDecl>&) { attributeCount_ = Count(info, kMaxAttributes); }
  void ReadField(const FieldInfo& info, std::array<std::string, kSelectedBuiltinSlots>& slots) {
    env_.selectedBuiltinCount = Count(info, kSelectedBuiltinSlots);
    const std::string what = "the " + std::string(info.what);
    for (std::string& slot : slots) slot = in_.Text(what);
  }

  int32_t Count(const FieldInfo& info, int32_t capacity) {
    return ReadCount(in_, "number of " + std::string(info.what), capacity);
  }

  // A list's records, as many as the count in force when the tag is met.
  void ReadList(const FieldInfo& info, std::vector<TargetRow>& rows) {
    CheckRoom(in_, rowCount_, kMinRowBytes, info.what);
    std::vector<TargetRow> fresh;
    fresh.reserve(static_cast<size_t>(rowCount_));
    RecordReader reader(in_, "a target row");
    for (int32_t i = 0; i < rowCount_; ++i) TransferRecord(reader, fresh.emplace_back(), "");
    rows = std::move(fresh);
  }
  void ReadList(const FieldInfo& info, std::vector<UserFunction>&) {
    ReadRecords(info, functions_, functionCount_, kMinFunctionBytes, "a user function");
  }
  void ReadList(const FieldInfo& info, std::vector<AttributeDecl>&) {
    ReadRecords(info, attributes_, attributeCount_, kMinAttributeBytes, "an attribute");
  }
  template <class Member>
  void ReadList(const FieldInfo&, Member&) {}  // fields without a records tag

  template <class Record>
  void ReadRecords(const FieldInfo& info, std::vector<Record>& records, int32_t count, size_t minBytes,
                   std::string_view what) {
    CheckRoom(in_, count, minBytes, info.what);
    if (records.size() < static_cast<size_t>(count)) records.resize(static_cast<size_t>(count));
    RecordReader reader(in_, what);
    for (int32_t i = 0; i < count; ++i) {
      Record& record = records[static_cast<size_t>(i)];
      record = Record{};
      TransferRecord(reader, record, what);
    }
  }

  Reader& in_;
  Environment& env_;
  std::vector<UserFunction> functions_;
  std::vector<AttributeDecl> attributes_;
  int32_t functionCount_ = 0;
  int32_t attributeCount_ = 0;
  int32_t rowCount_ = 0;
};

// Writes one tag's payload of env.
class StreamWriter {
 public:
  explicit StreamWriter(Writer& out, const Environment& env) : out_(out), env_(env) {}

  void Tag(uint16_t tag) {
    out_.Tag(tag);
    VisitEnvironmentFields(env_, [&](const FieldInfo& info, const auto& member) {
      if (tag == info.tag) WriteField(member);
      if (tag == info.listTag) WriteList(member);
    });
  }

 private:
  void WriteField(const std::string& text) { out_.Text(text); }
  void WriteField(int32_t value) { out_.Int(value); }
  template <class Enum>
    requires std::is_enum_v<Enum>
  void WriteField(Enum value) {
    out_.Int(static_cast<int32_t>(value));
  }
  void WriteField(double value) { out_.Double(value); }
  void WriteField(bool flag) { out_.Flag(flag); }
  template <class Record>
  void WriteField(const std::vector<Record>& records) {
    out_.Int(static_cast<int32_t>(records.size()));
  }
  void WriteField(const std::array<std::string, kSelectedBuiltinSlots>& slots) {
    out_.Int(env_.selectedBuiltinCount);
    for (const std::string& slot : slots) out_.Text(slot);
  }

  template <class Record>
  void WriteList(const std::vector<Record>& records) {
    RecordWriter writer(out_);
    for (const Record& record : records) TransferRecord(writer, record, "");
  }
  template <class Member>
  void WriteList(const Member&) {}

  Writer& out_;
  const Environment& env_;
};

void WriteStream(Writer& out, const Environment& env) {
  StreamWriter stream(out, env);
  for (const uint16_t tag : kEnvironmentWriteOrder) stream.Tag(tag);
  out.Tag(0);
}

}  // namespace

std::string WriteEnvironment(const Environment& env) {
  Writer out;
  WriteStream(out, env);
  return out.Take();
}

size_t EnvironmentFileSize(const Environment& env) {
  Writer counter(true);
  WriteStream(counter, env);
  return counter.Counted();
}

bool CheckEnvironmentFileSizes(const Environment& env, std::string& error, size_t limit) {
  const char* form = nullptr;
  if (EnvironmentFileSize(env) > limit) form = "its .kvx file";
  else if (EnvironmentJsonSize(env) > limit) form = "its JSON twin";
  if (form == nullptr) return true;
  error = std::string(form) + " would be larger than " + std::to_string(limit >> 20) +
          " MiB, the most Kelvor reads from one file";
  return false;
}

bool ReadEnvironment(std::string_view bytes, Environment& out, std::string& error) {
  Reader in(bytes);
  Environment fresh;
  try {
    StreamReader(in, fresh).Run();
  } catch (const ReadFailure& failure) {
    error = failure.reason;
    return false;
  }
  if (!CheckEnvironmentFileSizes(fresh, error)) return false;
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
  std::string tooLarge;
  if (!CheckEnvironmentFileSizes(environment, tooLarge)) {
    error = "Could not write to file " + path + ": " + tooLarge;
    return false;
  }
  return SaveFileReplacing(path, WriteEnvironment(environment), error);
}

}  // namespace kelvor
