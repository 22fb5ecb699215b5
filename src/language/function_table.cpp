/*
 * Keeps user functions in the order added, each found by a linear search on its name. AddFunction
 * creates a record, and AddParameter and CompileBody then change the record they find by that
 * name. Queries return -1, DataType::None or an empty string when the name or index does not
 * match. A separate name list flags each name that is not built in, and built-in return types come
 * from the builtin table.
 */
#include "language/function_table.h"

#include <algorithm>
#include <array>

#include "core/builtins.h"
#include "core/node_codes.h"

namespace kelvor {

namespace {
// A static empty string, so ParamName and NameAt can return a reference that stays valid when no
// record answers.
const std::string kEmpty;
}

bool FunctionTable::AddFunction(const std::string& name, DataType returnType) {
  // Duplicates are refused, so Find's first match is the only one.
  if (Exists(name)) return false;
  auto record = std::make_unique<UserFunctionRecord>();
  record->name = name;
  record->returnType = returnType;
  records_.push_back(std::move(record));
  return true;
}

const UserFunctionRecord* FunctionTable::Find(std::string_view name) const {
  for (const auto& record : records_)
    if (record->name == name) return record.get();
  return nullptr;
}

UserFunctionRecord* FunctionTable::FindMutable(std::string_view name) {
  for (auto& record : records_)
    if (record->name == name) return record.get();
  return nullptr;
}

bool FunctionTable::AddParameter(std::string_view name, const std::string& paramName, DataType paramType) {
  UserFunctionRecord* record = FindMutable(name);
  if (!record) return false;
  auto& names = record->parameterNames;
  // A duplicate name, and then the size limit, are checked before anything is pushed, so a refusal
  // leaves the record unchanged.
  if (std::find(names.begin(), names.end(), paramName) != names.end()) return false;
  if (static_cast<int>(names.size()) >= UserFunctionRecord::kMaxParameters) return false;
  names.push_back(paramName);
  // Names and types are pushed together, so index i of each vector describes the same parameter.
  record->parameterTypes.push_back(paramType);
  return true;
}

bool FunctionTable::CompileBody(std::string_view name, const std::string& text, MessageSink& messages,
                                CompileFailure* failure) {
  UserFunctionRecord* record = FindMutable(name);
  if (!record) return false;
  // The earlier body is discarded before compiling, so a failed compile leaves no body rather than
  // the old one.
  record->body = std::make_unique<CompiledProgram>();
  if (!record->body->Compile(text, messages)) {
    // *failure is written only when both the pointer and the program's failure exist; otherwise it
    // keeps whatever the caller put there.
    if (failure != nullptr && record->body->Failure() != nullptr) *failure = *record->body->Failure();
    record->body.reset();
    return false;
  }
  return true;
}

const CompiledProgram* FunctionTable::GetBody(std::string_view name) const {
  const UserFunctionRecord* record = Find(name);
  return record ? record->body.get() : nullptr;
}

int FunctionTable::ParamCount(std::string_view name) const {
  const UserFunctionRecord* record = Find(name);
  // -1 tells a missing function apart from one with zero parameters.
  return record ? static_cast<int>(record->parameterNames.size()) : -1;
}

const std::string& FunctionTable::ParamName(std::string_view name, int i) const {
  const UserFunctionRecord* record = Find(name);
  if (!record || i < 0 || i >= static_cast<int>(record->parameterNames.size())) return kEmpty;
  return record->parameterNames[static_cast<size_t>(i)];
}

DataType FunctionTable::ParamType(std::string_view name, int i) const {
  const UserFunctionRecord* record = Find(name);
  if (!record || i < 0 || i >= static_cast<int>(record->parameterTypes.size())) return DataType::None;
  return record->parameterTypes[static_cast<size_t>(i)];
}

DataType FunctionTable::ReturnType(std::string_view name) const {
  const UserFunctionRecord* record = Find(name);
  return record ? record->returnType : DataType::None;
}

const std::string& FunctionTable::NameAt(int index) const {
  if (index < 0 || index >= Count()) return kEmpty;
  return records_[static_cast<size_t>(index)]->name;
}

bool SelectableFunctionList::AddName(const std::string& name) {
  for (const auto& entry : entries_)
    if (entry.name == name) return false;
  // The first add of a name wins; a second add of that name returns false and keeps the original
  // flag.
  entries_.push_back(SelectableFunction{name, !IsBuiltinName(name)});
  return true;
}

DataType BuiltinReturnType(std::string_view name) {
  const BuiltinInfo* builtin = FindBuiltin(name);
  return builtin ? builtin->returnType : DataType::None;
}

}  // namespace kelvor
