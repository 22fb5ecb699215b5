#pragma once
// The user functions of the environment being run, the names tree generation may
// place, and the fixed result types of the built-in names.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/node_codes.h"
#include "language/compiled_program.h"

namespace kelvor {

struct UserFunctionRecord {
  static constexpr int kMaxParameters = 25;

  std::string name;
  DataType returnType = DataType::Number;
  std::unique_ptr<CompiledProgram> body;  // null until a body compiled
  std::vector<std::string> parameterNames;
  std::vector<DataType> parameterTypes;
};

class FunctionTable {
 public:
  // False when a function of that name exists already.
  bool AddFunction(const std::string& name, DataType returnType);
  const UserFunctionRecord* Find(std::string_view name) const;
  bool Exists(std::string_view name) const { return Find(name) != nullptr; }
  // False when the function is missing, already has a parameter of that name, or
  // holds kMaxParameters already.
  bool AddParameter(std::string_view name, const std::string& paramName, DataType paramType);
  // Compiles text as the function's body (replacing any earlier body); compile errors
  // are shown through messages. False when the function is missing or the text does
  // not compile; the record then has no body, and failure (when given) says where the
  // text failed.
  bool CompileBody(std::string_view name, const std::string& text, MessageSink& messages,
                   CompileFailure* failure = nullptr);
  // The compiled body, or null when the function is missing or has none.
  const CompiledProgram* GetBody(std::string_view name) const;
  // -1 when the function is missing.
  int ParamCount(std::string_view name) const;
  // "" when the function is missing or i lies outside 0..count-1.
  const std::string& ParamName(std::string_view name, int i) const;
  // None when the function is missing or i lies outside 0..count-1.
  DataType ParamType(std::string_view name, int i) const;
  // None when the function is missing.
  DataType ReturnType(std::string_view name) const;
  // The index-th function's name in the order added; "" when there is none.
  const std::string& NameAt(int index) const;
  int Count() const { return static_cast<int>(records_.size()); }
  void Clear() { records_.clear(); }

 private:
  UserFunctionRecord* FindMutable(std::string_view name);
  // Records are held by pointer so that Find's answers survive later additions.
  std::vector<std::unique_ptr<UserFunctionRecord>> records_;
};

struct SelectableFunction {
  std::string name;
  bool isUserFunction = false;
};

class SelectableFunctionList {
 public:
  // False, changing nothing, when the name is present; otherwise appends it, marked as
  // a user function unless it is one of the built-in names.
  bool AddName(const std::string& name);
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  const SelectableFunction& operator[](int index) const { return entries_[static_cast<size_t>(index)]; }
  const SelectableFunction& At(int index) const { return entries_.at(static_cast<size_t>(index)); }
  const std::vector<SelectableFunction>& Entries() const { return entries_; }

 private:
  std::vector<SelectableFunction> entries_;
};

// The data type a built-in name yields: Number for the arithmetic and math names,
// Boolean for the logical and comparison operators, Void for the statements and GetAt,
// None for anything else.
DataType BuiltinReturnType(std::string_view name);

}  // namespace kelvor
