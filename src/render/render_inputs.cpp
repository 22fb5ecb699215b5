/*
 * Keeps user functions in a list searched by exact name, and strips the store's scope suffix from
 * attribute names.
 */
#include "render/render_inputs.h"

namespace kelvor {

void FunctionCatalog::Add(FunctionSignature function) {
  // A repeated name is dropped, so the first function added under a name is the one Find returns.
  if (Find(function.name) != nullptr) return;
  functions_.push_back(std::move(function));
}

const FunctionSignature* FunctionCatalog::Find(std::string_view name) const {
  for (const FunctionSignature& function : functions_)
    if (function.name == name) return &function;
  return nullptr;
}

int FunctionCatalog::ParamCount(std::string_view name) const {
  const FunctionSignature* function = Find(name);
  return function ? static_cast<int>(function->parameters.size()) : -1;
}

DataType FunctionCatalog::ReturnType(std::string_view name) const {
  const FunctionSignature* function = Find(name);
  return function ? function->returnType : DataType::None;
}

std::string AttributeNameWithoutScope(std::string_view stored) {
  const size_t n = stored.size();
  auto digit = [&](size_t i) { return stored[i] >= '0' && stored[i] <= '9'; };
  // "speed.012" gives "speed"; "speed.12" and "a.bcd" stay whole, and a name shorter than four
  // characters is never cut.
  if (n >= 4 && stored[n - 4] == '.' && digit(n - 3) && digit(n - 2) && digit(n - 1))
    return std::string(stored.substr(0, n - 4));
  return std::string(stored);
}

}  // namespace kelvor
