#pragma once
// How messages about an environment's settings name a field: the command line by the
// name the model and the JSON twin give it (populationSize), the window by the label
// its page shows (Initial Population).

#include <string>
#include <string_view>

namespace kelvor {

class FieldNames {
 public:
  virtual ~FieldNames() = default;
  // What a message calls the field that the model names model.
  virtual std::string Of(std::string_view model) const { return std::string(model); }
};

}  // namespace kelvor
