/*
 * Extracts a selected item's built-in name: the text after its first space.
 */
#include "document/environment.h"

namespace kelvor {

std::string_view BuiltinNameOfItem(std::string_view item) {
  const size_t space = item.find(' ');
  return space == std::string_view::npos ? item : item.substr(space + 1);
}

}  // namespace kelvor
