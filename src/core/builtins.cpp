/*
 * Lookups into the built-in table, each a linear scan of its rows in table order.
 */
#include "core/builtins.h"

namespace kelvor {

const BuiltinInfo* FindBuiltin(std::string_view name) {
  for (const BuiltinInfo& row : kBuiltins)
    if (row.name == name) return &row;
  return nullptr;
}

const BuiltinInfo* FindOfferedBuiltin(std::string_view name) {
  const BuiltinInfo* row = FindBuiltin(name);
  // Offered means a nonempty item text, so "Map" and "GetAt" are found by FindBuiltin but not
  // here.
  return row && !row->item.empty() ? row : nullptr;
}

bool IsBuiltinName(std::string_view name) {
  const BuiltinInfo* row = FindBuiltin(name);
  return row && row->reserved;
}

std::string_view BuiltinNameOfItem(std::string_view item) {
  const size_t space = item.find(' ');
  return space == std::string_view::npos ? item : item.substr(space + 1);
}

}  // namespace kelvor
