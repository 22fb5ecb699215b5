// Feeds arbitrary bytes to the compiler: nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "language/compiled_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelvor::SilentMessageSink messages;
  kelvor::CompiledProgram program;
  program.Compile(std::string(reinterpret_cast<const char*>(data), size), messages);
  return 0;
}
