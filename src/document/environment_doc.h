// The environment document: one Environment, where it was last opened or saved, and
// the state prepared for a run (compiled programs, user functions, selectable names,
// the RPB() position). Plain C++; everything a user sees goes through a MessageSink.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/messages.h"
#include "core/program_node.h"
#include "document/environment.h"
#include "document/field_names.h"
#include "language/compile_failure.h"
#include "language/compiled_program.h"
#include "language/function_table.h"

namespace kelvor {

// Which of an environment's texts failed to compile.
enum class EnvironmentText { BaseProgram, UserFunction, RawFitnessFormula, StandardizedFitnessFormula };

// A compile failure of one of an environment's texts, as PrepareForRun (and
// RegisterUserFunctions) leave it for the caller: which text, and where in it. The
// place is in the text exactly as the Environment holds it (baseProgram, the user
// function's body, rawFitnessFormula, standardizedFitnessFormula), so an editor that
// shows that text finds it by line and column (or selects from line, column to
// endLine, endColumn); see language/compile_failure.h for how they are counted.
// The messages were shown before, through the MessageSink, as the language gives them;
// this only adds where.
struct TextCompileError {
  EnvironmentText text = EnvironmentText::BaseProgram;
  std::string functionName;  // the user function's name, when text is UserFunction
  int functionIndex = -1;    // its index in Environment::userFunctions, when text is UserFunction
  CompileFailure failure;
};

// How a detail line names the text: "the base program", "user function Square", "the
// raw fitness formula", "the standardized fitness formula".
std::string TextName(const TextCompileError& error);
// The text the error is about, as environment holds it (empty when it names no text of
// environment).
const std::string& TextOf(const Environment& environment, const TextCompileError& error);

// The RPB() context before any preparation: no context.
inline constexpr DataType kNoRpbContext = DataType::None;

class CEnvironmentDoc {
 public:
  CEnvironmentDoc() = default;
  ~CEnvironmentDoc() { ClearPreparedState(); }
  CEnvironmentDoc(const CEnvironmentDoc&) = delete;
  CEnvironmentDoc& operator=(const CEnvironmentDoc&) = delete;

  // ---- File ------------------------------------------------------------------------
  // Reads path into a fresh Environment that replaces this one only on success; then
  // records the path and drops any prepared state. On failure nothing changes.
  bool OpenFile(const std::string& path, std::string& error);
  // Writes the Environment to path without destroying the old file on failure; on
  // success records the path. On failure hasFilePath and filePath stay as they were.
  bool SaveToFile(const std::string& path, std::string& error);

  // ---- Preparation -----------------------------------------------------------------
  // Destroys the compiled programs, empties the function table and the selectable
  // list, and forgets the RPB() node.
  void ClearPreparedState();
  // Compiles and checks everything a run needs; the first failure shows its message
  // and leaves no prepared state. True when the document is ready for a run. The run's
  // limits name the fields as names calls them. When the failure was a text that does
  // not compile, compileError says which and where.
  bool PrepareForRun(MessageSink& messages, const FieldNames& names = FieldNames());
  // Whether the selected terminals, functions and statements fit together.
  bool CheckContextualSoundness(MessageSink& messages);

  // ---- State -----------------------------------------------------------------------
  Environment environment;
  bool hasFilePath = false;
  std::string filePath;

  // The prepared state; empty until a successful PrepareForRun.
  std::unique_ptr<CompiledProgram> baseProgramCode;
  FunctionTable functionTable;
  SelectableFunctionList selectableFunctions;
  std::unique_ptr<CompiledProgram> rawFitnessCode;
  std::unique_ptr<CompiledProgram> standardizedFitnessCode;
  const ProgramNode* rpbNode = nullptr;  // inside baseProgramCode's tree
  DataType rpbContext = kNoRpbContext;  // meaningful only while rpbNode is set

  // Set by the last PrepareForRun when it stopped at a text that does not compile;
  // empty after any other outcome.
  std::optional<TextCompileError> compileError;
};

// Registers the environment's user functions in functions, in array order: name and
// return type, parameters, compiled body; a selected function's name also goes to
// selectable when that is given. Shows the failure's message and returns false on the
// first function that cannot be registered (the table then holds what was added).
// When that function's body does not compile and compileError is given, it says where.
bool RegisterUserFunctions(const Environment& environment, FunctionTable& functions,
                           SelectableFunctionList* selectable, MessageSink& messages,
                           std::optional<TextCompileError>* compileError = nullptr);

}  // namespace kelvor
