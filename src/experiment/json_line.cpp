/*
 * Turns values into the text of JSON fields: numbers with 17 significant digits or in their
 * shortest form, and byte strings read as Latin-1, made UTF-8 and escaped by nlohmann. JsonObject
 * appends each field to an open '{' and closes it once.
 */
#include "experiment/json_line.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

#include "core/latin1.h"

namespace kelvor::experiment {

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[40];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, written.ptr);
}

std::string ShortJsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[40];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::string JsonString(std::string_view bytes) { return nlohmann::json(Latin1ToUtf8(bytes)).dump(); }

JsonObject& JsonObject::Json(std::string_view key, std::string_view json) {
  // Only the opening brace is there before the first field, so a size above 1 means a field came
  // before this one and a comma must separate them.
  if (text_.size() > 1) text_ += ',';
  text_ += '"';
  text_ += key;  // keys are our own names: nothing to escape
  text_ += "\":";
  text_ += json;
  return *this;
}

std::string JsonObject::Close() {
  text_ += '}';
  return std::move(text_);
}

std::string JsonObject::Line() {
  text_ += "}\n";
  return std::move(text_);
}

}  // namespace kelvor::experiment
