#include "document/environment_json.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/latin1.h"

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

Json RowToJson(const TargetRow& row) {
  Json args = Json::array();
  for (const auto& arg : row.args) args.push_back(Text(arg));
  Json argTypes = Json::array();
  for (const int32_t type : row.argTypes) argTypes.push_back(type);
  Json out = Json::object();
  out["args"] = std::move(args);
  out["target"] = Text(row.target);
  out["argTypes"] = std::move(argTypes);
  out["targetType"] = row.targetType;
  return out;
}

Json ToJson(const Environment& env) {
  Json out = Json::object();
  out["name"] = Text(env.name);
  out["description"] = Text(env.description);
  out["mutationRatePercent"] = Number(env.mutationRatePercent);
  out["maxUnproductiveGenerations"] = env.maxUnproductiveGenerations;
  out["shrinkageGenerations"] = env.shrinkageGenerations;
  out["populationSize"] = env.populationSize;
  out["honorRollSize"] = env.honorRollSize;
  out["maxEvaluations"] = env.maxEvaluations;
  out["fitnessThreshold"] = Number(env.fitnessThreshold);
  out["generationStrategy"] = env.generationStrategy;
  out["minDepth"] = env.minDepth;
  out["maxDepth"] = env.maxDepth;
  out["selectionStrategy"] = env.selectionStrategy;
  out["overselectionTopPercent"] = Number(env.overselectionTopPercent);
  out["tournamentSize"] = env.tournamentSize;
  out["argumentCount"] = env.argumentCount;
  Json rows = Json::array();
  for (const TargetRow& row : env.targetRows) rows.push_back(RowToJson(row));
  out["targetRows"] = std::move(rows);
  Json attributes = Json::array();
  for (const AttributeDecl& attribute : env.attributes) {
    Json a = Json::object();
    a["name"] = Text(attribute.name);
    a["type"] = Text(attribute.type);
    a["persistent"] = attribute.persistent;
    a["available"] = attribute.available;
    attributes.push_back(std::move(a));
  }
  out["attributes"] = std::move(attributes);
  out["useArguments"] = env.useArguments;
  out["selectableAttributes"] = env.selectableAttributes;
  out["randomNumericConstants"] = env.randomNumericConstants;
  out["numericDecimalPlaces"] = env.numericDecimalPlaces;
  out["numericRangeLow"] = Number(env.numericRangeLow);
  out["numericRangeHigh"] = Number(env.numericRangeHigh);
  out["randomBooleanConstants"] = env.randomBooleanConstants;
  out["randomStrings"] = env.randomStrings;
  out["asciiLow"] = env.asciiLow;
  out["asciiHigh"] = env.asciiHigh;
  out["stringLengthLow"] = env.stringLengthLow;
  out["stringLengthHigh"] = env.stringLengthHigh;
  Json functions = Json::array();
  for (const UserFunction& function : env.userFunctions) {
    Json f = Json::object();
    f["name"] = Text(function.name);
    f["returnType"] = Text(function.returnType);
    f["selected"] = function.selected;
    f["body"] = Text(function.body);
    Json parameters = Json::array();
    for (const Parameter& parameter : function.parameters) {
      Json p = Json::object();
      p["name"] = Text(parameter.name);
      p["type"] = Text(parameter.type);
      parameters.push_back(std::move(p));
    }
    f["parameters"] = std::move(parameters);
    functions.push_back(std::move(f));
  }
  out["userFunctions"] = std::move(functions);
  Json selected = Json::array();
  for (int32_t i = 0; i < env.selectedBuiltinCount && i < kSelectedBuiltinSlots; ++i) {
    selected.push_back(Text(env.selectedBuiltins[static_cast<size_t>(i)]));
  }
  out["selectedBuiltins"] = std::move(selected);
  Json slots = Json::array();
  for (const auto& slot : env.selectedBuiltins) slots.push_back(Text(slot));
  out["selectedBuiltinSlots"] = std::move(slots);
  out["baseProgram"] = Text(env.baseProgram);
  out["rawFitnessFormula"] = Text(env.rawFitnessFormula);
  out["standardizedFitnessFormula"] = Text(env.standardizedFitnessFormula);
  return out;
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

// The model is at most four levels deep, so this recursion is bounded.
void Print(const Json& j, int indent, std::string& out) {
  if (!j.is_structured()) {
    out += j.dump(-1, ' ', false);
    return;
  }
  const bool array = j.is_array();
  if (j.empty()) {
    out += array ? "[]" : "{}";
    return;
  }
  // The top level always gets one field per line.
  const bool flat = indent > 0 && IsFlat(j);
  const std::string inner(static_cast<size_t>(indent + 2), ' ');
  out += array ? '[' : '{';
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ',';
    first = false;
    if (flat) {
      if (it != j.begin()) out += ' ';
    } else {
      out += '\n';
      out += inner;
    }
    if (!array) {
      out += Json(it.key()).dump(-1, ' ', false);
      out += ": ";
    }
    Print(*it, indent + 2, out);
  }
  if (!flat) {
    out += '\n';
    out += std::string(static_cast<size_t>(indent), ' ');
  }
  out += array ? ']' : '}';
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

using Members = std::map<std::string, std::function<void(const Json&, const std::string&)>>;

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

TargetRow ReadRow(const Json& j, const std::string& field) {
  TargetRow row;
  ReadObject(j, field,
             {{"args",
               [&](const Json& v, const std::string& f) {
                 RequireArray(v, f, kMaxArguments);
                 for (size_t i = 0; i < v.size(); ++i) row.args[i] = ReadText(v[i], Index(f, i));
               }},
              {"target", [&](const Json& v, const std::string& f) { row.target = ReadText(v, f); }},
              {"argTypes",
               [&](const Json& v, const std::string& f) {
                 RequireArray(v, f, kMaxArguments);
                 for (size_t i = 0; i < v.size(); ++i) {
                   row.argTypes[i] = ReadTypeCode(v[i], Index(f, i));
                 }
               }},
              {"targetType",
               [&](const Json& v, const std::string& f) { row.targetType = ReadTypeCode(v, f); }}});
  return row;
}

AttributeDecl ReadAttribute(const Json& j, const std::string& field) {
  AttributeDecl a;
  ReadObject(j, field,
             {{"name", [&](const Json& v, const std::string& f) { a.name = ReadText(v, f); }},
              {"type", [&](const Json& v, const std::string& f) { a.type = ReadText(v, f); }},
              {"persistent", [&](const Json& v, const std::string& f) { a.persistent = ReadBool(v, f); }},
              {"available", [&](const Json& v, const std::string& f) { a.available = ReadBool(v, f); }}});
  return a;
}

Parameter ReadParameter(const Json& j, const std::string& field) {
  Parameter p;
  ReadObject(j, field,
             {{"name", [&](const Json& v, const std::string& f) { p.name = ReadText(v, f); }},
              {"type", [&](const Json& v, const std::string& f) { p.type = ReadText(v, f); }}});
  return p;
}

UserFunction ReadFunction(const Json& j, const std::string& field) {
  UserFunction fn;
  ReadObject(j, field,
             {{"name", [&](const Json& v, const std::string& f) { fn.name = ReadText(v, f); }},
              {"returnType", [&](const Json& v, const std::string& f) { fn.returnType = ReadText(v, f); }},
              {"selected", [&](const Json& v, const std::string& f) { fn.selected = ReadBool(v, f); }},
              {"body", [&](const Json& v, const std::string& f) { fn.body = ReadText(v, f); }},
              {"parameters", [&](const Json& v, const std::string& f) {
                 RequireArray(v, f, kMaxParameters);
                 fn.parameters.clear();
                 for (size_t i = 0; i < v.size(); ++i) {
                   fn.parameters.push_back(ReadParameter(v[i], Index(f, i)));
                 }
               }}});
  return fn;
}

void FromJson(const Json& j, Environment& env) {
  std::optional<std::vector<std::string>> selected;
  std::optional<std::vector<std::string>> slots;
  auto text = [](std::string& target) {
    return [&target](const Json& v, const std::string& f) { target = ReadText(v, f); };
  };
  auto whole = [](int32_t& target) {
    return [&target](const Json& v, const std::string& f) { target = ReadInt(v, f); };
  };
  auto number = [](double& target) {
    return [&target](const Json& v, const std::string& f) { target = ReadDouble(v, f); };
  };
  auto flag = [](bool& target) {
    return [&target](const Json& v, const std::string& f) { target = ReadBool(v, f); };
  };
  auto texts = [](std::optional<std::vector<std::string>>& target) {
    return [&target](const Json& v, const std::string& f) {
      RequireArray(v, f, kSelectedBuiltinSlots);
      target.emplace();
      for (size_t i = 0; i < v.size(); ++i) target->push_back(ReadText(v[i], Index(f, i)));
    };
  };
  ReadObject(
      j, "",
      {{"name", text(env.name)},
       {"description", text(env.description)},
       {"mutationRatePercent", number(env.mutationRatePercent)},
       {"maxUnproductiveGenerations", whole(env.maxUnproductiveGenerations)},
       {"shrinkageGenerations", whole(env.shrinkageGenerations)},
       {"populationSize", whole(env.populationSize)},
       {"honorRollSize", whole(env.honorRollSize)},
       {"maxEvaluations", whole(env.maxEvaluations)},
       {"fitnessThreshold", number(env.fitnessThreshold)},
       {"generationStrategy", whole(env.generationStrategy)},
       {"minDepth", whole(env.minDepth)},
       {"maxDepth", whole(env.maxDepth)},
       {"selectionStrategy", whole(env.selectionStrategy)},
       {"overselectionTopPercent", number(env.overselectionTopPercent)},
       {"tournamentSize", whole(env.tournamentSize)},
       {"argumentCount", whole(env.argumentCount)},
       {"targetRows",
        [&](const Json& v, const std::string& f) {
          RequireArray(v, f, std::numeric_limits<int32_t>::max());
          env.targetRows.clear();
          for (size_t i = 0; i < v.size(); ++i) env.targetRows.push_back(ReadRow(v[i], Index(f, i)));
        }},
       {"attributes",
        [&](const Json& v, const std::string& f) {
          RequireArray(v, f, kMaxAttributes);
          env.attributes.clear();
          for (size_t i = 0; i < v.size(); ++i) {
            env.attributes.push_back(ReadAttribute(v[i], Index(f, i)));
          }
        }},
       {"useArguments", flag(env.useArguments)},
       {"selectableAttributes", flag(env.selectableAttributes)},
       {"randomNumericConstants", flag(env.randomNumericConstants)},
       {"numericDecimalPlaces", whole(env.numericDecimalPlaces)},
       {"numericRangeLow", number(env.numericRangeLow)},
       {"numericRangeHigh", number(env.numericRangeHigh)},
       {"randomBooleanConstants", flag(env.randomBooleanConstants)},
       {"randomStrings", flag(env.randomStrings)},
       {"asciiLow", whole(env.asciiLow)},
       {"asciiHigh", whole(env.asciiHigh)},
       {"stringLengthLow", whole(env.stringLengthLow)},
       {"stringLengthHigh", whole(env.stringLengthHigh)},
       {"userFunctions",
        [&](const Json& v, const std::string& f) {
          RequireArray(v, f, kMaxUserFunctions);
          env.userFunctions.clear();
          for (size_t i = 0; i < v.size(); ++i) {
            env.userFunctions.push_back(ReadFunction(v[i], Index(f, i)));
          }
        }},
       {"selectedBuiltins", texts(selected)},
       {"selectedBuiltinSlots", texts(slots)},
       {"baseProgram", text(env.baseProgram)},
       {"rawFitnessFormula", text(env.rawFitnessFormula)},
       {"standardizedFitnessFormula", text(env.standardizedFitnessFormula)}});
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
  std::string out;
  Print(ToJson(environment), 0, out);
  out += '\n';
  return out;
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
  out = std::move(fresh);
  return true;
}

}  // namespace kelvor
