#pragma once
// What the renderers read, as plain data: the user functions of the prepared state and
// the attributes of an individual. Callers fill these from the function table and the
// attribute store (or by hand in tests); the renderers never see a document.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/node_codes.h"
#include "core/program_node.h"

namespace kelvor {

struct FunctionParameter {
  std::string name;
  DataType type = DataType::None;
};

// One user function as the function table knows it. The body is borrowed from the
// table's compiled program and may be null (no compiled body).
struct FunctionSignature {
  std::string name;
  DataType returnType = DataType::None;
  std::vector<FunctionParameter> parameters;
  const ProgramNode* body = nullptr;
};

// The user functions of the prepared state, in the table's order, looked up by exact name.
class FunctionCatalog {
 public:
  // Appends a function; a second function of the same name is ignored, as the table
  // itself refuses duplicates.
  void Add(FunctionSignature function);
  const FunctionSignature* Find(std::string_view name) const;
  const std::vector<FunctionSignature>& All() const { return functions_; }
  bool Empty() const { return functions_.empty(); }

  // The table's neutral answers for a name that is not there: -1 and 4.
  int ParamCount(std::string_view name) const;
  DataType ReturnType(std::string_view name) const;

 private:
  std::vector<FunctionSignature> functions_;
};

// One attribute store entry, oldest first. The name is as the store keeps it, normally
// with its scope suffix (".000"); the renderers drop that suffix.
struct StoredAttribute {
  std::string name;
  DataType type = DataType::None;
};

// Everything GenerateCSource and FillProgramTree read. All pointers are borrowed.
struct RenderInput {
  // The individual's result-producing branch; may be null (an empty individual).
  const ProgramNode* branch = nullptr;
  std::vector<StoredAttribute> attributes;
  // The environment's user-function names in stored order.
  std::vector<std::string> userFunctionNames;
  // The function table of the last successful preparation.
  FunctionCatalog functions;
  // The compiled base program's tree; null when the document holds no prepared state.
  const ProgramNode* baseTree = nullptr;
};

// An attribute name without its scope suffix: the last four characters are dropped when
// they are a point and three digits; any other name is kept whole.
std::string AttributeNameWithoutScope(std::string_view stored);

}  // namespace kelvor
