#pragma once
// The one JSON writer of runs: the events of `run --json` and the records and summary
// of a batch are objects written field by field, in the order given, each on one line.
// The forms of the numbers are those these files have always had, so that they stay
// byte for byte what they were.

#include <concepts>
#include <string>
#include <string_view>

namespace kelvor::experiment {

// A double as text that reads back to the same bits (17 significant digits); null for
// what JSON cannot hold.
std::string JsonNumber(double value);
// The shortest text that reads back as value (0.99, not 0.98999999999999999): for
// figures people read; null for what JSON cannot hold.
std::string ShortJsonNumber(double value);
// A byte string as a JSON string literal (bytes read as Latin-1), quotes included.
std::string JsonString(std::string_view bytes);

class JsonObject {
 public:
  JsonObject() : text_("{") {}

  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonObject& Whole(std::string_view key, T value) {
    return Json(key, std::to_string(value));
  }
  JsonObject& Bool(std::string_view key, bool value) { return Json(key, value ? "true" : "false"); }
  JsonObject& Number(std::string_view key, double value) { return Json(key, JsonNumber(value)); }
  JsonObject& ShortNumber(std::string_view key, double value) { return Json(key, ShortJsonNumber(value)); }
  JsonObject& Text(std::string_view key, std::string_view bytes) { return Json(key, JsonString(bytes)); }
  JsonObject& Null(std::string_view key) { return Json(key, "null"); }
  // A value that is JSON already (an array, an object).
  JsonObject& Json(std::string_view key, std::string_view json);

  // The object, closed (the writer is spent).
  std::string Close();
  // The object, closed (the writer is spent). as one line with its newline.
  std::string Line();

 private:
  std::string text_;
};

}  // namespace kelvor::experiment
