// The JSON twin of the .kvx format, for environments kept under version control.
// Field names are those of the model. Texts are byte strings; in JSON each byte is the
// character of the same code (Latin-1), so every byte survives a round trip.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "document/environment.h"

namespace kelvor {

// The environment as UTF-8 JSON text (ending in a newline). Containers that hold only
// scalars are written on one line, so a target row or an attribute is one line.
std::string EnvironmentToJson(const Environment& environment);

// The size of the text EnvironmentToJson makes, without making it.
size_t EnvironmentJsonSize(const Environment& environment);

// Reads JSON text into out. A missing field keeps its initial value; a field of the
// wrong kind, an unknown field or a value beyond the model's capacities is an error
// naming the field, and an environment whose .kvx form would be too large to read
// (CheckEnvironmentFileSizes) is refused. On failure out is untouched.
bool EnvironmentFromJson(std::string_view json, Environment& out, std::string& error);

}  // namespace kelvor
