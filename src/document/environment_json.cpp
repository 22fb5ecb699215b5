#include "document/environment_json.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/latin1.h"
#include "document/environment_fields.h"
#include "document/environment_file.h"

namespace kelvor {

namespace {

using Json = nlohmann::ordered_json;

// ---- Writing -----------------------------------------------------------------------

Json Text(std::string_view bytes) { return Json(Latin1ToUtf8(bytes)); }

// JSON has no infinities or NaN: those are written as the text of their bit pattern,
// "0x" and 16 hexadecimal digits, so that the .kvx bytes come back exactly.
Json Number(double value) {
  if (std::isfinite(value)) return Json(value);
  char bits[24];
  std::snprintf(bits, sizeof bits, "0x%016llX",
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)));
  return Json(std::string(bits));
}

template <class Record>
Json RecordToJson(const Record& record);

Json FieldToJson(FieldKind, const std::string& text) { return Text(text); }
Json FieldToJson(FieldKind, int32_t value) { return Json(value); }
Json FieldToJson(FieldKind, DataType type) { return Json(DataTypeCode(type)); }
template <class Enum>
  requires std::is_enum_v<Enum>
Json FieldToJson(FieldKind, Enum value) {
  return Json(static_cast<int32_t>(value));
}
Json FieldToJson(FieldKind, double value) { return Number(value); }
Json FieldToJson(FieldKind, bool flag) { return Json(flag); }
template <class Element, size_t N>
Json FieldToJson(FieldKind kind, const std::array<Element, N>& elements) {
  Json out = Json::array();
  for (const Element& element : elements) out.push_back(FieldToJson(kind, element));
  return out;
}
template <class Record>
Json FieldToJson(FieldKind, const std::vector<Record>& records) {
  Json out = Json::array();
  for (const Record& record : records) out.push_back(RecordToJson(record));
  return out;
}

template <class Record>
Json RecordToJson(const Record& record) {
  Json out = Json::object();
  auto field = [&out](std::string_view name, FieldKind kind, const auto& member) {
    out[std::string(name)] = FieldToJson(kind, member);
  };
  if constexpr (std::is_same_v<Record, TargetRow>) VisitTargetRowFields(record, field);
  if constexpr (std::is_same_v<Record, UserFunction>) VisitUserFunctionFields(record, field);
  if constexpr (std::is_same_v<Record, Parameter>) VisitParameterFields(record, field);
  if constexpr (std::is_same_v<Record, AttributeDecl>) VisitAttributeFields(record, field);
  return out;
}

// The names in use, the list people edit.
Json SelectedBuiltinNames(const Environment& env) {
  Json selected = Json::array();
  for (int32_t i = 0; i < env.selectedBuiltinCount && i < kSelectedBuiltinSlots; ++i)
    selected.push_back(Text(env.selectedBuiltins[static_cast<size_t>(i)]));
  return selected;
}

// A container of scalars only (or an object whose values are scalars or arrays of
// scalars) goes on one line.
bool IsFlat(const Json& j) {
  for (const Json& value : j) {
    if (value.is_object()) return false;
    if (value.is_array()) {
      for (const Json& inner : value) {
        if (inner.is_structured()) return false;
      }
      if (j.is_array()) return false;
    }
  }
  return true;
}

// Where the printed text goes: into a string, or only counted (to measure a twin
// without holding it).
class TextOut {
 public:
  explicit TextOut(std::string* text) : text_(text) {}
  void Raw(std::string_view part) {
    if (text_) text_->append(part);
    else counted_ += part.size();
  }
  void Raw(char c) { Raw(std::string_view(&c, 1)); }
  // A scalar, as JSON writes it.
  void Scalar(const Json& j) {
    if (text_ || !j.is_string()) {
      Raw(j.dump(-1, ' ', false));
      return;
    }
    // The length of the string as dump escapes it: quotes, two-character escapes, and
    // \u00XX for the other control characters.
    counted_ += 2;
    for (const char c : j.get_ref<const std::string&>()) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') counted_ += 2;
      else if (byte < 0x20) counted_ += 6;
      else ++counted_;
    }
  }
  size_t Counted() const { return counted_; }

 private:
  std::string* text_;
  size_t counted_ = 0;
};

// The model is at most four levels deep, so this recursion is bounded.
void Print(const Json& j, int indent, TextOut& out) {
  if (!j.is_structured()) {
    out.Scalar(j);
    return;
  }
  const bool array = j.is_array();
  if (j.empty()) {
    out.Raw(array ? "[]" : "{}");
    return;
  }
  // The top level always gets one field per line.
  const bool flat = indent > 0 && IsFlat(j);
  const std::string inner(static_cast<size_t>(indent + 2), ' ');
  out.Raw(array ? '[' : '{');
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out.Raw(',');
    first = false;
    if (flat) {
      if (it != j.begin()) out.Raw(' ');
    } else {
      out.Raw('\n');
      out.Raw(inner);
    }
    if (!array) {
      out.Scalar(Json(it.key()));
      out.Raw(": ");
    }
    Print(*it, indent + 2, out);
  }
  if (!flat) {
    out.Raw('\n');
    out.Raw(std::string(static_cast<size_t>(indent), ' '));
  }
  out.Raw(array ? ']' : '}');
}

// A field of the top level, at indent 2.
template <class Value>
void PrintField(FieldKind kind, const Value& value, TextOut& out) {
  Print(FieldToJson(kind, value), 2, out);
}
// A list of records: one record at a time, each on a line of its own, as Print lays out
// a list of objects.
template <class Record>
void PrintField(FieldKind, const std::vector<Record>& records, TextOut& out) {
  if (records.empty()) {
    out.Raw("[]");
    return;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    out.Raw(i == 0 ? "[\n    " : ",\n    ");
    Print(RecordToJson(records[i]), 4, out);
  }
  out.Raw("\n  ]");
}

// The whole twin, one field per line at the top level: made one field and one record at
// a time, so that even the largest environment never exists as JSON values all at once.
void PrintEnvironment(const Environment& env, TextOut& out) {
  bool first = true;
  const auto member = [&](std::string_view name) {
    out.Raw(first ? "{\n  " : ",\n  ");
    first = false;
    out.Scalar(Json(std::string(name)));
    out.Raw(": ");
  };
  VisitEnvironmentFields(env, [&](const FieldInfo& info, const auto& value) {
    member(info.name);
    if (info.kind != FieldKind::Builtins) {
      PrintField(info.kind, value, out);
      return;
    }
    // The names in use, and every slot, so the bytes survive.
    Print(SelectedBuiltinNames(env), 2, out);
    member(kSelectedBuiltinSlotsName);
    Print(FieldToJson(FieldKind::Text, env.selectedBuiltins), 2, out);
  });
  out.Raw("\n}\n");
}

// ---- Reading -----------------------------------------------------------------------

struct JsonFailure {
  std::string reason;
};

[[noreturn]] void Fail(const std::string& field, const std::string& problem) {
  throw JsonFailure{"field \"" + field + "\": " + problem};
}

std::string ReadText(const Json& j, const std::string& field) {
  if (!j.is_string()) Fail(field, "expected a text");
  auto bytes = Utf8ToLatin1(j.get_ref<const std::string&>());
  if (!bytes) Fail(field, "holds a character above U+00FF, which an environment text cannot hold");
  return std::move(*bytes);
}

int64_t ReadWhole(const Json& j, const std::string& field, int64_t low, int64_t high) {
  const std::string expected =
      "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  if (!j.is_number_integer()) Fail(field, expected);
  if (j.is_number_unsigned()) {
    const auto v = j.get<uint64_t>();
    if (v > static_cast<uint64_t>(high)) Fail(field, expected);
    return static_cast<int64_t>(v);
  }
  const auto v = j.get<int64_t>();
  if (v < low || v > high) Fail(field, expected);
  return v;
}

int32_t ReadInt(const Json& j, const std::string& field) {
  return static_cast<int32_t>(ReadWhole(j, field, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()));
}

int32_t ReadTypeCode(const Json& j, const std::string& field) {
  return static_cast<int32_t>(ReadWhole(j, field, 0, 0xFFFF));
}

double ReadDouble(const Json& j, const std::string& field) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) {
    const auto& text = j.get_ref<const std::string&>();
    if (text.size() == 18 && text.compare(0, 2, "0x") == 0) {
      uint64_t bits = 0;
      bool ok = true;
      for (size_t i = 2; i < text.size() && ok; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        ok = digit >= 0;
        bits = (bits << 4) | static_cast<uint64_t>(ok ? digit : 0);
      }
      if (ok) return std::bit_cast<double>(bits);
    }
  }
  Fail(field, "expected a number (or \"0x\" and 16 hexadecimal digits for a value JSON cannot hold)");
}

bool ReadBool(const Json& j, const std::string& field) {
  if (!j.is_boolean()) Fail(field, "expected true or false");
  return j.get<bool>();
}

const Json& RequireArray(const Json& j, const std::string& field, size_t maxSize) {
  if (!j.is_array()) Fail(field, "expected a list");
  if (j.size() > maxSize) {
    Fail(field, "holds " + std::to_string(j.size()) + " entries, more than the limit of " +
                    std::to_string(maxSize));
  }
  return j;
}

using Members = std::map<std::string, std::function<void(const Json&, const std::string&)>, std::less<>>;

// Applies each member of an object through its handler; unknown names are errors, so a
// misspelt field is not silently dropped.
void ReadObject(const Json& j, const std::string& field, const Members& members) {
  if (!j.is_object()) Fail(field.empty() ? "(top level)" : field, "expected an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string name = field.empty() ? it.key() : field + "." + it.key();
    const auto handler = members.find(it.key());
    if (handler == members.end()) Fail(name, "unknown field");
    handler->second(*it, name);
  }
}

std::string Index(const std::string& field, size_t i) {
  return field + "[" + std::to_string(i) + "]";
}

template <class Record>
Record ReadRecord(const Json& j, const std::string& field);

// The most entries a list of the model holds.
// Fitness cases: as many as the smallest rows fill the largest .kvx file Kelvor reads,
// checked before any row is made.
template <class Record>
constexpr size_t kListCapacity = kMaxInputFileBytes / kMinTargetRowFileBytes;
template <>
constexpr size_t kListCapacity<UserFunction> = kMaxUserFunctions;
template <>
constexpr size_t kListCapacity<AttributeDecl> = kMaxAttributes;
template <>
constexpr size_t kListCapacity<Parameter> = kMaxParameters;

void ReadField(const Json& j, const std::string& f, FieldKind, std::string& text) { text = ReadText(j, f); }
void ReadField(const Json& j, const std::string& f, FieldKind, int32_t& value) { value = ReadInt(j, f); }
void ReadField(const Json& j, const std::string& f, FieldKind, DataType& type) {
  type = DataTypeOfCode(ReadTypeCode(j, f));
}
template <class Enum>
  requires std::is_enum_v<Enum>
void ReadField(const Json& j, const std::string& f, FieldKind, Enum& value) {
  value = static_cast<Enum>(ReadInt(j, f));
}
void ReadField(const Json& j, const std::string& f, FieldKind, double& value) { value = ReadDouble(j, f); }
void ReadField(const Json& j, const std::string& f, FieldKind, bool& flag) { flag = ReadBool(j, f); }
template <class Element, size_t N>
void ReadField(const Json& j, const std::string& f, FieldKind kind, std::array<Element, N>& elements) {
  RequireArray(j, f, N);
  for (size_t i = 0; i < j.size(); ++i) ReadField(j[i], Index(f, i), kind, elements[i]);
}
template <class Record>
void ReadField(const Json& j, const std::string& f, FieldKind, std::vector<Record>& records) {
  RequireArray(j, f, kListCapacity<Record>);
  records.clear();
  for (size_t i = 0; i < j.size(); ++i) records.push_back(ReadRecord<Record>(j[i], Index(f, i)));
}

template <class Record>
Record ReadRecord(const Json& j, const std::string& field) {
  Record record;
  Members members;
  auto add = [&members](std::string_view name, FieldKind kind, auto& member) {
    members.emplace(std::string(name),
                    [&member, kind](const Json& v, const std::string& f) { ReadField(v, f, kind, member); });
  };
  if constexpr (std::is_same_v<Record, TargetRow>) VisitTargetRowFields(record, add);
  if constexpr (std::is_same_v<Record, UserFunction>) VisitUserFunctionFields(record, add);
  if constexpr (std::is_same_v<Record, Parameter>) VisitParameterFields(record, add);
  if constexpr (std::is_same_v<Record, AttributeDecl>) VisitAttributeFields(record, add);
  ReadObject(j, field, members);
  return record;
}

void FromJson(const Json& j, Environment& env) {
  std::optional<std::vector<std::string>> selected;
  std::optional<std::vector<std::string>> slots;
  auto texts = [](std::optional<std::vector<std::string>>& target) {
    return [&target](const Json& v, const std::string& f) {
      RequireArray(v, f, kSelectedBuiltinSlots);
      target.emplace();
      for (size_t i = 0; i < v.size(); ++i) target->push_back(ReadText(v[i], Index(f, i)));
    };
  };
  Members members;
  VisitEnvironmentFields(env, [&](const FieldInfo& info, auto& member) {
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(member)>,
                                 std::array<std::string, kSelectedBuiltinSlots>>) {
      members.emplace(std::string(info.name), texts(selected));
      members.emplace(std::string(kSelectedBuiltinSlotsName), texts(slots));
    } else {
      members.emplace(std::string(info.name), [&member, kind = info.kind](const Json& v, const std::string& f) {
        ReadField(v, f, kind, member);
      });
    }
  });
  ReadObject(j, "", members);
  // The slots give every slot; the list of selected names, the one people edit, wins
  // for the slots in use and gives the count.
  if (slots) {
    for (size_t i = 0; i < slots->size(); ++i) env.selectedBuiltins[i] = (*slots)[i];
  }
  if (selected) {
    for (size_t i = 0; i < selected->size(); ++i) env.selectedBuiltins[i] = (*selected)[i];
    env.selectedBuiltinCount = static_cast<int32_t>(selected->size());
  }
}

}  // namespace

std::string EnvironmentToJson(const Environment& environment) {
  std::string text;
  TextOut out(&text);
  PrintEnvironment(environment, out);
  return text;
}

size_t EnvironmentJsonSize(const Environment& environment) {
  TextOut counter(nullptr);
  PrintEnvironment(environment, counter);
  return counter.Counted();
}

bool EnvironmentFromJson(std::string_view json, Environment& out, std::string& error) {
  Json parsed;
  try {
    parsed = Json::parse(json.begin(), json.end());
  } catch (const Json::exception& e) {
    error = std::string("not valid JSON: ") + e.what();
    return false;
  }
  Environment fresh;
  try {
    FromJson(parsed, fresh);
  } catch (const JsonFailure& failure) {
    error = failure.reason;
    return false;
  }
  if (!CheckEnvironmentFileSizes(fresh, error)) return false;
  out = std::move(fresh);
  return true;
}

}  // namespace kelvor
