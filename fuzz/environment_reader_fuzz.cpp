// Feeds arbitrary bytes to the environment file reader: nothing may crash, hang or
// allocate without bound. Whatever reads must write back to bytes that read the same,
// and survive the JSON twin unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/environment_file.h"
#include "document/environment_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kelvor::Environment environment;
  std::string error;
  if (!kelvor::ReadEnvironment(bytes, environment, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const std::string written = kelvor::WriteEnvironment(environment);
  kelvor::Environment reread;
  if (!kelvor::ReadEnvironment(written, reread, error)) __builtin_trap();
  if (kelvor::WriteEnvironment(reread) != written) __builtin_trap();

  kelvor::Environment fromJson;
  if (!kelvor::EnvironmentFromJson(kelvor::EnvironmentToJson(environment), fromJson, error)) {
    __builtin_trap();
  }
  if (kelvor::WriteEnvironment(fromJson) != written) __builtin_trap();
  return 0;
}
