// Feeds arbitrary bytes to the CSV reader of fitness cases: nothing may crash, hang or
// allocate without bound, and a refusal always says why. What reads must write back to
// a file that reads as the same rows (the types given, since a column of texts that all
// look like numbers is detected as numbers), and that file must write back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/cases_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto cases = kelvor::ReadCasesCsv(bytes, error);
  if (!cases) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (cases->argumentCount < 1 || cases->argumentCount > kelvor::kMaxArguments) __builtin_trap();
  kelvor::Environment environment;
  if (!kelvor::ReplaceCases(environment, *cases, error)) __builtin_trap();
  const std::string written = kelvor::WriteCasesCsv(environment);

  kelvor::CsvColumnTypes types;
  if (!cases->rows.empty()) {
    const kelvor::TargetRow& row = cases->rows.front();
    for (int k = 0; k < cases->argumentCount; ++k) types.push_back(row.argTypes[static_cast<size_t>(k)]);
    types.push_back(row.targetType);
  }
  const auto again = kelvor::ReadCasesCsv(written, error, types.empty() ? nullptr : &types);
  if (!again) {
    // Only a file of nothing but a header has no rows to write back.
    if (!cases->rows.empty()) __builtin_trap();
    return 0;
  }
  if (again->argumentCount != cases->argumentCount || again->rows != cases->rows) __builtin_trap();
  kelvor::Environment reread;
  if (!kelvor::ReplaceCases(reread, *again, error)) __builtin_trap();
  if (kelvor::WriteCasesCsv(reread) != written) __builtin_trap();
  return 0;
}
