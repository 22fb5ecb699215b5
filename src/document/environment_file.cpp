/*
 * Converts an Environment to and from the .kvx byte stream of 16-bit tags, each followed by a
 * payload and closed by tag 0. WriteStream sends each tag in kEnvironmentWriteOrder through
 * StreamWriter, which walks the field table and writes the payload of the field whose tag or list
 * tag matches. StreamReader reads tags until 0. It keeps the count met under a field's tag and
 * uses it when that field's list tag arrives. Each record's layout is described once in
 * TransferRecord, which runs the field visitors against either RecordWriter or RecordReader. The
 * public functions also check the sizes of both the .kvx and the JSON forms, and a failed read
 * leaves the caller's Environment as it was.
 */
#include "document/environment_file.h"

#include "document/environment_fields.h"
#include "document/environment_json.h"

#include <array>
#include <vector>

#include "core/byte_io.h"

namespace kelvor {

namespace {

// ---- Writing ---------------------------------------------------------------------

// The .kvx text: its length in one byte, or 0xFF and 16 bits, or 0xFF 0xFFFF and 32 bits.
void WriteText(ByteWriter& out, std::string_view text) {
  const size_t n = text.size();
  // Lengths 0 to 254 take one byte. 300 becomes FF, then 300 in 16 bits. 70000 becomes FF FF FF,
  // then 70000 in 32 bits.
  if (n < 0xFF) {
    out.U8(static_cast<uint8_t>(n));
  } else if (n < 0xFFFE) {
    out.U8(0xFF);
    out.U16(static_cast<uint16_t>(n));
  } else {
    out.U8(0xFF);
    out.U16(0xFFFF);
    out.U32(static_cast<uint32_t>(n));
  }
  out.Raw(text);
}
void WriteFlag(ByteWriter& out, bool v) { out.U16(v ? 1 : 0); }
// Only the low 16 bits of the code are stored, and ReadTypeCode gives them back as 0 to 65535.
void WriteTypeCode(ByteWriter& out, int32_t v) { out.U16(static_cast<uint16_t>(v)); }

// ---- Reading ---------------------------------------------------------------------

std::string ReadText(ByteReader& in, std::string_view what) {
  size_t n = in.U8(what);
  if (n == 0xFF) {
    n = in.U16(what);
    if (n == 0xFFFF) {
      n = in.U32(what);
    } else if (n == 0xFFFE) {
      // The U8 and the U16 just read were 3 bytes, so Position() - 3 is where this text's length
      // began.
      in.Fail("a text stored in 16-bit characters in " + std::string(what) + " (byte " +
              std::to_string(in.Position() - 3) + "), which is not supported");
    }
  }
  return std::string(in.Bytes(n, what));
}
// Only bit 0 counts: 2 reads false, 3 true.
bool ReadFlag(ByteReader& in, std::string_view what) { return (in.U16(what) & 1) != 0; }
// Widened without sign extension.
int32_t ReadTypeCode(ByteReader& in, std::string_view what) { return static_cast<int32_t>(in.U16(what)); }

// A failed read in this file's words.
std::string Reason(const ByteReadError& failure) {
  // Truncated and TooMany are given in positions. Any other kind keeps its whole message in what.
  switch (failure.kind) {
    case ByteReadError::Kind::Truncated:
      return "the file ends inside " + failure.what + " (byte " + std::to_string(failure.at) + " of " +
             std::to_string(failure.size) + ")";
    case ByteReadError::Kind::TooMany:
      return "the file ends before the " + std::to_string(failure.count) + " " + failure.what +
             " are complete (byte " + std::to_string(failure.at) + ")";
    case ByteReadError::Kind::Invalid:
      break;
  }
  return failure.what;
}

// A count read from the file, checked against what the model can hold.
int32_t ReadCount(ByteReader& in, std::string_view what, int32_t capacity) {
  // The position is taken before the read, so an error points at the start of the count rather
  // than past it.
  const size_t at = in.Position();
  const int32_t count = in.I32(what);
  if (count < 0) {
    in.Fail("negative " + std::string(what) + " (" + std::to_string(count) + ") at byte " + std::to_string(at));
  }
  // A negative capacity means no limit. Target rows pass -1 and are bounded later by NeedRecords
  // instead.
  if (capacity >= 0 && count > capacity) {
    in.Fail(std::string(what) + " " + std::to_string(count) + " at byte " + std::to_string(at) +
            " exceeds the limit of " + std::to_string(capacity));
  }
  return count;
}

// ---- Records: one description, read and written --------------------------------------

// The fields of a record in the order the file holds them, each through Io::Field; the
// reader and the writer are one description run in two directions.
template <class Io, class Record>
void TransferRecord(Io& io, Record& record, std::string_view what);

// Writes fields and records (Io for TransferRecord).
class RecordWriter {
 public:
  explicit RecordWriter(ByteWriter& out) : out_(out) {}
  void Field(FieldKind, const std::string& text, std::string_view) { WriteText(out_, text); }
  void Field(FieldKind, bool flag, std::string_view) { WriteFlag(out_, flag); }
  void Field(FieldKind, int32_t value, std::string_view) { out_.I32(value); }
  void Field(FieldKind, DataType type, std::string_view) { WriteTypeCode(out_, DataTypeCode(type)); }
  void Field(FieldKind, const std::array<std::string, kMaxArguments>& texts, std::string_view) {
    for (const std::string& text : texts) WriteText(out_, text);
  }
  void Field(FieldKind, const std::array<DataType, kMaxArguments>& types, std::string_view) {
    for (const DataType type : types) WriteTypeCode(out_, DataTypeCode(type));
  }
  void Field(FieldKind, const std::vector<Parameter>& parameters, std::string_view) {
    // A parameter list has no tag of its own: a 32-bit count, then the records back to back, which
    // is what RecordReader's matching Field expects.
    out_.I32(static_cast<int32_t>(parameters.size()));
    // parameter is const here; TransferRecord removes the const before choosing the visitor.
    for (const Parameter& parameter : parameters) TransferRecord(*this, parameter, "");
  }

 private:
  ByteWriter& out_;
};

// Reads fields and records (Io for TransferRecord); what names the record in errors.
class RecordReader {
 public:
  RecordReader(ByteReader& in, std::string_view what) : in_(in), what_(what) {}
  void Field(FieldKind, std::string& text, std::string_view name) {
    text = ReadText(in_, what_);
    // This only works if the visitor gives "name" before the parameters. If it does not, the
    // parameter-count error quotes an empty name.
    if (name == "name") recordName_ = text;  // named in a later field's error
  }
  void Field(FieldKind, bool& flag, std::string_view) { flag = ReadFlag(in_, what_); }
  void Field(FieldKind, int32_t& value, std::string_view) { value = in_.I32(what_); }
  void Field(FieldKind, DataType& type, std::string_view) { type = DataTypeOfCode(ReadTypeCode(in_, what_)); }
  void Field(FieldKind, std::array<std::string, kMaxArguments>& texts, std::string_view) {
    for (std::string& text : texts) text = ReadText(in_, what_);
  }
  void Field(FieldKind, std::array<DataType, kMaxArguments>& types, std::string_view) {
    for (DataType& type : types) type = DataTypeOfCode(ReadTypeCode(in_, what_));
  }
  void Field(FieldKind, std::vector<Parameter>& parameters, std::string_view) {
    const int32_t count =
        ReadCount(in_, "parameter count of user function \"" + recordName_ + "\"", kMaxParameters);
    parameters.resize(static_cast<size_t>(count));
    // This is a separate reader so that errors inside a parameter name "a user function
    // parameter", and a parameter's own "name" field cannot overwrite this function's recordName_.
    RecordReader parameterReader(in_, "a user function parameter");
    for (Parameter& parameter : parameters) TransferRecord(parameterReader, parameter, "");
  }

 private:
  ByteReader& in_;
  std::string_view what_;
  std::string recordName_;
};

template <class Io, class Record>
void TransferRecord(Io& io, Record& record, std::string_view) {
  // Adapts the visitors' (name, kind, member) order to Io::Field(kind, member, name).
  auto field = [&io](std::string_view name, FieldKind kind, auto& member) { io.Field(kind, member, name); };
  using Plain = std::remove_const_t<Record>;
  // At most one branch is compiled for a given Record. Any other type transfers nothing.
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
  StreamReader(ByteReader& in, Environment& env) : in_(in), env_(env) {}

  void Run() {
    for (;;) {
      const uint16_t tag = in_.U16("a tag");
      // Tag 0 ends the stream. A stream with no 0 tag fails in U16 when the bytes run out.
      if (tag == 0) break;
      // Tags the table does not know carry nothing: the next two bytes are the next tag.
      VisitEnvironmentFields(env_, [&](const FieldInfo& info, auto& member) {
        // A single tag can match a field's tag, which carries the value or count, or its list tag,
        // which carries the records.
        if (tag == info.tag) ReadField(info, member);
        if (tag == info.listTag) ReadList(info, member);
      });
    }
    // Counts decide only here, after every tag has been read. If a count of 3 and its three
    // records are followed by a count of 2, two records are kept. If a count of 5 is never
    // followed by its list, five default records result.
    functions_.resize(static_cast<size_t>(functionCount_));
    attributes_.resize(static_cast<size_t>(attributeCount_));
    env_.userFunctions = std::move(functions_);
    env_.attributes = std::move(attributes_);
  }

 private:
  void ReadField(const FieldInfo& info, std::string& text) { text = ReadText(in_, info.what); }
  void ReadField(const FieldInfo& info, int32_t& value) { value = in_.I32(info.what); }
  template <class Enum>
    requires std::is_enum_v<Enum>
  void ReadField(const FieldInfo& info, Enum& value) {
    value = static_cast<Enum>(in_.I32(info.what));
  }
  void ReadField(const FieldInfo& info, double& value) { value = in_.F64(info.what); }
  void ReadField(const FieldInfo& info, bool& flag) { flag = ReadFlag(in_, info.what); }
  // Only the count is stored here. The rows themselves are read later, when the list tag arrives,
  // using the count in force at that point.
  void ReadField(const FieldInfo& info, std::vector<TargetRow>&) { rowCount_ = Count(info, -1); }
  void ReadField(const FieldInfo& info, std::vector<UserFunction>&) { functionCount_ = Count(info, kMaxUserFunctions); }
  void ReadField(const FieldInfo& info, std::vector<AttributeDecl>&) { attributeCount_ = Count(info, kMaxAttributes); }
  void ReadField(const FieldInfo& info, std::array<std::string, kSelectedBuiltinSlots>& slots) {
    // Every slot is read whatever the count, so the slots beyond the count survive a round trip.
    env_.selectedBuiltinCount = Count(info, kSelectedBuiltinSlots);
    const std::string what = "the " + std::string(info.what);
    for (std::string& slot : slots) slot = ReadText(in_, what);
  }

  int32_t Count(const FieldInfo& info, int32_t capacity) {
    return ReadCount(in_, "number of " + std::string(info.what), capacity);
  }

  // A list's records, as many as the count in force when the tag is met.
  void ReadList(const FieldInfo& info, std::vector<TargetRow>& rows) {
    // Refuses a count that the remaining bytes cannot hold at kMinRowBytes each, before any row is
    // made.
    in_.NeedRecords(static_cast<uint64_t>(rowCount_), kMinRowBytes, info.what);
    // Rows are built into a new vector and replace the old ones whole. A second list tag does not
    // add to the first.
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
    in_.NeedRecords(static_cast<uint64_t>(count), minBytes, info.what);
    // The vector grows but never shrinks here. Trimming to the final count is left to Run.
    if (records.size() < static_cast<size_t>(count)) records.resize(static_cast<size_t>(count));
    RecordReader reader(in_, what);
    for (int32_t i = 0; i < count; ++i) {
      Record& record = records[static_cast<size_t>(i)];
      // Each record starts from default, so nothing from an earlier list tag that filled the same
      // index is left over.
      record = Record{};
      TransferRecord(reader, record, what);
    }
  }

  ByteReader& in_;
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
  explicit StreamWriter(ByteWriter& out, const Environment& env) : out_(out), env_(env) {}

  // A tag that matches no field writes only the two tag bytes.
  void Tag(uint16_t tag) {
    out_.U16(tag);
    VisitEnvironmentFields(env_, [&](const FieldInfo& info, const auto& member) {
      if (tag == info.tag) WriteField(member);
      if (tag == info.listTag) WriteList(member);
    });
  }

 private:
  void WriteField(const std::string& text) { WriteText(out_, text); }
  void WriteField(int32_t value) { out_.I32(value); }
  template <class Enum>
    requires std::is_enum_v<Enum>
  void WriteField(Enum value) {
    out_.I32(static_cast<int32_t>(value));
  }
  void WriteField(double value) { out_.F64(value); }
  void WriteField(bool flag) { WriteFlag(out_, flag); }
  template <class Record>
  void WriteField(const std::vector<Record>& records) {
    // The field tag carries only the count. The records go out under the list tag, so the write
    // order must put each count's tag before its list tag.
    out_.I32(static_cast<int32_t>(records.size()));
  }
  void WriteField(const std::array<std::string, kSelectedBuiltinSlots>& slots) {
    // The count followed by every slot, in the same layout StreamReader reads back.
    out_.I32(env_.selectedBuiltinCount);
    for (const std::string& slot : slots) WriteText(out_, slot);
  }

  template <class Record>
  void WriteList(const std::vector<Record>& records) {
    RecordWriter writer(out_);
    for (const Record& record : records) TransferRecord(writer, record, "");
  }
  template <class Member>
  void WriteList(const Member&) {}

  ByteWriter& out_;
  const Environment& env_;
};

void WriteStream(ByteWriter& out, const Environment& env) {
  StreamWriter stream(out, env);
  for (const uint16_t tag : kEnvironmentWriteOrder) stream.Tag(tag);
  // The closing tag that ends StreamReader::Run.
  out.U16(0);
}

}  // namespace

std::string WriteEnvironment(const Environment& env) {
  ByteWriter out;
  WriteStream(out, env);
  return out.Take();
}

size_t EnvironmentFileSize(const Environment& env) {
  // Goes through the same writing path as WriteEnvironment, but only counts the bytes, so the size
  // matches without holding the file.
  ByteWriter counter = ByteWriter::Counting();
  WriteStream(counter, env);
  return counter.Size();
}

bool CheckEnvironmentFileSizes(const Environment& env, std::string& error, size_t limit) {
  const char* form = nullptr;
  // The .kvx form is checked first. If both forms are too large, only the .kvx form is named.
  if (EnvironmentFileSize(env) > limit) form = "its .kvx file";
  else if (EnvironmentJsonSize(env) > limit) form = "its JSON twin";
  if (form == nullptr) return true;
  // The limit is reported in whole MiB, rounded down. 67108864 >> 20 gives 64.
  error = std::string(form) + " would be larger than " + std::to_string(limit >> 20) +
          " MiB, the most Kelvor reads from one file";
  return false;
}

bool ReadEnvironment(std::string_view bytes, Environment& out, std::string& error) {
  ByteReader in(bytes);
  Environment fresh;
  try {
    // Only ByteReadError is caught. Reading into fresh means a failure part way through leaves out
    // untouched.
    StreamReader(in, fresh).Run();
  } catch (const ByteReadError& failure) {
    error = Reason(failure);
    return false;
  }
  // Even a stream that reads well is refused if either of its forms would be over the limit, so
  // that it can always be written again.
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
    // The path is placed before the reason ReadEnvironment gave.
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool SaveEnvironmentFile(const std::string& path, const Environment& environment,
                         std::string& error) {
  std::string tooLarge;
  // The size check comes before any write, so an environment that is too large never touches the
  // existing file.
  if (!CheckEnvironmentFileSizes(environment, tooLarge)) {
    error = "Could not write to file " + path + ": " + tooLarge;
    return false;
  }
  return SaveFileReplacing(path, WriteEnvironment(environment), error);
}

}  // namespace kelvor
