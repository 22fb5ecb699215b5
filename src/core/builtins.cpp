#include "core/builtins.h"

#include <algorithm>

namespace kelvor {

bool IsBuiltinName(std::string_view name) {
  return std::find(kBuiltinNames.begin(), kBuiltinNames.end(), name) != kBuiltinNames.end();
}

}  // namespace kelvor
