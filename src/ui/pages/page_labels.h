// The window names an environment's fields by the labels its pages show them under,
// where the command line and the JSON twin use the model's names.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "document/field_names.h"

namespace kelvor::ui {

// The page label of the field that the model names model ("populationSize" gives
// "Initial Population"); the model's name for a field no page shows by a label.
QString PageLabel(std::string_view model);

class PageFieldNames final : public FieldNames {
 public:
  std::string Of(std::string_view model) const override;
};

}  // namespace kelvor::ui
