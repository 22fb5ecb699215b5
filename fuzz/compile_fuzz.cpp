// Feeds arbitrary bytes to the compiler and runs what compiles: nothing may crash,
// hang or leak. The text also serves as a user function's body and as the tree RPB()
// stands for, so calls and RPB() recurse into it; a small evaluation limit bounds
// every run. Every run is made twice, with and without the compact numeric code,
// and must give the same values, counts and attributes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/node_codes.h"
#include "language/attribute_store.h"
#include "language/program_runner.h"
#include "language/function_table.h"

namespace {

struct Outcome {
  std::string text;
  int64_t textCount = 0;
  uint64_t numberBits = 0;
  int64_t numberCount = 0;
  std::string assigned;
  int64_t assignCount = 0;
  std::string x;

  bool operator==(const Outcome&) const = default;
};

void Prepare(kelvor::AttributeStore& store) {
  store.Declare(kelvor::DataType::Number, "x", 0);
  store.Declare(kelvor::DataType::Number, "y", 0);
  store.Declare(kelvor::DataType::Boolean, "b", 0);
  store.Declare(kelvor::DataType::String, "s", 0);
  store.Set("x", "3");
  store.Set("y", "-0.0000005");
  store.Set("s", "ab|cd|");
}

Outcome RunBoth(const std::string& text, bool useCode, int32_t limit) {
  kelvor::SilentMessageSink messages;
  kelvor::CompiledProgram programText;
  kelvor::CompiledProgram baseText;
  programText.Compile(text, messages);
  baseText.Compile("&y := RPB();", messages);
  kelvor::ProgramRunner program(programText);
  kelvor::ProgramRunner base(baseText);
  program.UseNumericCode(useCode);
  base.UseNumericCode(useCode);
  kelvor::FunctionTable functions;
  functions.AddFunction("f", kelvor::DataType::Number);
  functions.AddParameter("f", "a", kelvor::DataType::Number);
  functions.CompileBody("f", "&f := &a * 2", messages);
  kelvor::AttributeStore store;
  Prepare(store);
  Outcome outcome;
  outcome.text = program.RunProgram(store, functions, limit);
  outcome.textCount = program.EvaluationCount();
  const double number = program.RunProgramNumber(store, functions, limit);
  std::memcpy(&outcome.numberBits, &number, sizeof number);
  outcome.numberCount = program.EvaluationCount();
  base.SetRpbTree(program.Tree());
  base.RunProgram(store, functions, limit);
  outcome.assigned = store.Get("y");
  outcome.assignCount = base.EvaluationCount();
  outcome.x = store.Get("x");
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kelvor::SilentMessageSink messages;
  kelvor::CompiledProgram compiled;
  if (!compiled.Compile(text, messages)) return 0;
  kelvor::ProgramRunner program(compiled);

  kelvor::FunctionTable functions;
  functions.AddFunction("f", kelvor::DataType::Number);
  functions.AddParameter("f", "a", kelvor::DataType::Number);
  functions.AddParameter("f", "s", kelvor::DataType::String);
  functions.CompileBody("f", text, messages);
  functions.AddFunction("g", kelvor::DataType::String);  // no body

  kelvor::AttributeStore store;
  Prepare(store);
  program.SetRpbTree(program.Tree());
  program.RunProgram(store, functions, 2000);
  // Once more without a tree for RPB() and with no limit left to spare.
  program.SetRpbTree(nullptr);
  program.RunProgram(store, functions, 50);

  for (int32_t limit : {7, 2000})
    if (!(RunBoth(text, true, limit) == RunBoth(text, false, limit))) __builtin_trap();
  return 0;
}
