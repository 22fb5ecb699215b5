// Feeds arbitrary bytes to the compiler and runs what compiles: nothing may crash,
// hang or leak. The text also serves as a user function's body and as the tree RPB()
// stands for, so calls and RPB() recurse into it; a small evaluation limit bounds
// every run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/node_codes.h"
#include "language/attribute_store.h"
#include "language/compiled_program.h"
#include "language/function_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kelvor::SilentMessageSink messages;
  kelvor::CompiledProgram program;
  if (!program.Compile(text, messages)) return 0;

  kelvor::FunctionTable functions;
  functions.AddFunction("f", kelvor::DataType::Number);
  functions.AddParameter("f", "a", kelvor::DataType::Number);
  functions.AddParameter("f", "s", kelvor::DataType::String);
  functions.CompileBody("f", text, messages);
  functions.AddFunction("g", kelvor::DataType::String);  // no body

  kelvor::AttributeStore store;
  store.Declare(kelvor::DataType::Number, "x", 0);
  store.Declare(kelvor::DataType::Number, "y", 0);
  store.Declare(kelvor::DataType::Boolean, "b", 0);
  store.Declare(kelvor::DataType::String, "s", 0);
  store.Set("x", "3");
  store.Set("s", "ab|cd|");
  program.SetRpbTree(program.Tree());
  program.RunProgram(store, functions, 2000);
  // Once more without a tree for RPB() and with no limit left to spare.
  program.SetRpbTree(nullptr);
  program.RunProgram(store, functions, 50);
  return 0;
}
