/*
 * Loads and saves an Environment and turns it into the compiled state a run needs. PrepareForRun
 * clears old state, compiles the base program, registers user functions through
 * RegisterUserFunctions and adds the selected built-ins to the selectable list. It then checks
 * that calls and attributes are declared, compiles both fitness formulas, finds RPB() and its
 * context, and runs CheckContextualSoundness and CheckRunSettings. The first failing step shows a
 * message and clears the compiled programs, tables and RPB() node. When that step is a text that
 * does not compile, compileError records which text and where, and TextName and TextOf turn the
 * record back into a label and the text.
 */
#include "document/environment_doc.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/node_codes.h"
#include "document/environment_file.h"
#include "document/run_limits.h"
#include "language/tree_rules.h"

namespace kelvor {

namespace {

// The type of a type name: Number, Boolean, String (and Void where allowed); nothing
// for any other name.
std::optional<DataType> TypeOfName(std::string_view name, bool allowVoid) {
  const DataType type = DataTypeFromName(name);
  // Void passes only when allowVoid is set, so a return type may be Void but a parameter typed
  // Void is refused.
  if (IsValueType(type) || (allowVoid && type == DataType::Void)) return type;
  return std::nullopt;
}

}  // namespace

std::string TextName(const TextCompileError& error) {
  switch (error.text) {
    case EnvironmentText::BaseProgram:
      return "the base program";
    case EnvironmentText::UserFunction:
      return "user function " + error.functionName;
    case EnvironmentText::RawFitnessFormula:
      return "the raw fitness formula";
    case EnvironmentText::StandardizedFitnessFormula:
      return "the standardized fitness formula";
  }
  // Reached only for a value outside the four enumerators; it gives an empty label.
  return {};
}

const std::string& TextOf(const Environment& environment, const TextCompileError& error) {
  // A function-local static, so the reference returned for "no text" stays valid after the call; a
  // temporary empty string would dangle.
  static const std::string kNone;
  switch (error.text) {
    case EnvironmentText::BaseProgram:
      return environment.baseProgram;
    case EnvironmentText::UserFunction:
      // The index is checked rather than trusted: the default -1, or 3 when there are three
      // functions, yields kNone instead of reading out of range.
      if (error.functionIndex < 0 || static_cast<size_t>(error.functionIndex) >= environment.userFunctions.size())
        return kNone;
      return environment.userFunctions[static_cast<size_t>(error.functionIndex)].body;
    case EnvironmentText::RawFitnessFormula:
      return environment.rawFitnessFormula;
    case EnvironmentText::StandardizedFitnessFormula:
      return environment.standardizedFitnessFormula;
  }
  return kNone;
}

bool RegisterUserFunctions(const Environment& environment, FunctionTable& functions,
                           SelectableFunctionList* selectable, MessageSink& messages,
                           std::optional<TextCompileError>* compileError) {
  // Starts at -1 and is incremented at the top of each pass, so it equals the function's position
  // in userFunctions when stored in the error below.
  int index = -1;
  for (const UserFunction& function : environment.userFunctions) {
    ++index;
    // A second function of the same name would merge its parameters and body into the
    // first one's record.
    if (functions.Exists(function.name)) {
      messages.ShowMessage("The user function name " + function.name + " is used more than once.");
      // Functions added before this one stay in the table; the caller decides whether to clear
      // them.
      return false;
    }
    // A type name outside the list has no code; the run could not place or check the
    // function, so it is refused here with a message naming it.
    const std::optional<DataType> returnType = TypeOfName(function.returnType, true);
    if (!returnType) {
      messages.ShowMessage("The return type \"" + function.returnType + "\" of function " +
                           function.name + " is not Number, Boolean, String or Void.");
      return false;
    }
    // The function goes in before its parameters and body, since AddParameter and CompileBody find
    // it by name.
    functions.AddFunction(function.name, *returnType);
    for (const Parameter& parameter : function.parameters) {
      const std::optional<DataType> type = TypeOfName(parameter.type, false);
      if (!type) {
        messages.ShowMessage("The type \"" + parameter.type + "\" of parameter " + parameter.name +
                             " of function " + function.name + " is not Number, Boolean or String.");
        return false;
      }
      functions.AddParameter(function.name, parameter.name, *type);
    }
    CompileFailure failure;
    // CompileBody fills failure; it is moved into the error together with the name and index that
    // TextOf needs to find the body.
    if (!functions.CompileBody(function.name, function.body, messages, &failure)) {
      // With no compileError given, only the message is shown and the location is dropped.
      if (compileError != nullptr)
        *compileError = TextCompileError{EnvironmentText::UserFunction, function.name, index, std::move(failure)};
      messages.ShowMessage("Error while compiling function " + function.name);
      return false;
    }
    // Unselected functions are still registered and compiled, so they stay in the table; only
    // selected ones become selectable, and only when a list was passed.
    if (function.selected && selectable != nullptr) selectable->AddName(function.name);
  }
  return true;
}

bool CEnvironmentDoc::OpenFile(const std::string& path, std::string& error) {
  // Read into a local so a failed load leaves environment, the path and the prepared state as they
  // were.
  Environment loaded;
  if (!LoadEnvironmentFile(path, loaded, error)) return false;
  // The old prepared state was built from the old environment, so it goes only once the new one is
  // in hand.
  ClearPreparedState();
  environment = std::move(loaded);
  filePath = path;
  hasFilePath = true;
  return true;
}

bool CEnvironmentDoc::SaveToFile(const std::string& path, std::string& error) {
  // On failure the path members stay unchanged, so a later save still targets the last good path.
  if (!SaveEnvironmentFile(path, environment, error)) return false;
  filePath = path;
  hasFilePath = true;
  return true;
}

void CEnvironmentDoc::ClearPreparedState() {
  // The RPB() node lives in the base program's tree: forget it first.
  rpbNode = nullptr;
  baseProgramCode.reset();
  rawFitnessCode.reset();
  standardizedFitnessCode.reset();
  // Emptying the table matters for the next preparation: a name left from before would make
  // functions.Exists report a duplicate.
  functionTable.Clear();
  selectableFunctions.Clear();
}

bool CEnvironmentDoc::PrepareForRun(MessageSink& messages, const FieldNames& fieldNames) {
  // A non-const reference: step 7-8 writes into the document's own rawFitnessFormula.
  Environment& env = environment;
  // Clears before showing the message and returns false, so each "return fail(...)" ends
  // preparation with nothing prepared.
  auto fail = [&](const std::string& message) {
    ClearPreparedState();
    messages.ShowMessage(message);
    return false;
  };

  // Reset first, so compileError stays empty after success and after any failure that is not a
  // compile error.
  compileError.reset();
  // Keeps where a text failed (before the prepared state that holds it goes).
  auto noteFailure = [&](EnvironmentText text, const CompiledProgram& program) {
    // functionName stays empty and the index -1, since those belong only to user-function errors.
    if (program.Failure() != nullptr) compileError = TextCompileError{text, {}, -1, *program.Failure()};
  };

  // 1-2. The base program.
  ClearPreparedState();
  baseProgramCode = std::make_unique<CompiledProgram>();
  if (!baseProgramCode->Compile(env.baseProgram, messages)) {
    noteFailure(EnvironmentText::BaseProgram, *baseProgramCode);
    // Its result is ignored because a hint may follow; by now baseProgramCode is destroyed, which
    // is why noteFailure ran first.
    fail("Base Program has errors.  Cannot execute");
    // The compiler says nothing about a text without a word in it.
    if (env.baseProgram.find_first_not_of(" \t\r\n") == std::string::npos) {
      messages.ShowMessage("The base program is empty: write one with RPB() where the evolved code is to go.");
    }
    return false;
  }

  // 3. User functions, in array order.
  if (!RegisterUserFunctions(env, functionTable, &selectableFunctions, messages, &compileError)) {
    // RegisterUserFunctions has already shown its message, so only clearing is left; this drops
    // the partial table and the base program.
    ClearPreparedState();
    return false;
  }

  // 4. The selected built-ins, by the name after the item's first space.
  const int builtinCount = std::min(env.selectedBuiltinCount, kSelectedBuiltinSlots);
  for (int k = 0; k < builtinCount; ++k) {
    // An item "A B" adds "B"; an item without a space is added whole.
    selectableFunctions.AddName(std::string(BuiltinNameOfItem(env.selectedBuiltins[static_cast<size_t>(k)])));
  }

  // 5-6. Every call names a user function.
  for (const UserFunction& function : env.userFunctions) {
    // A function whose body the table does not return is skipped here.
    const CompiledProgram* body = functionTable.GetBody(function.name);
    if (body != nullptr && !AllCallsKnown(body->Tree(), functionTable)) {
      return fail("Error - Some function call in " + function.name +
                  " is undeclared in User Functions tab.");
    }
  }
  if (!AllCallsKnown(baseProgramCode->Tree(), functionTable)) {
    return fail("Error - Some function call in base program is undeclared in User Functions tab.");
  }

  // 7-8. The fitness formulas; an empty raw formula means "0".
  if (env.rawFitnessFormula.empty()) env.rawFitnessFormula.assign(1, '0');
  rawFitnessCode = std::make_unique<CompiledProgram>();
  if (!rawFitnessCode->Compile(env.rawFitnessFormula, messages)) {
    noteFailure(EnvironmentText::RawFitnessFormula, *rawFitnessCode);
    return fail("Could not compile Raw Fitness Formula");
  }
  // Unlike the raw formula, an empty standardized formula has no default and is refused before
  // compiling.
  if (env.standardizedFitnessFormula.empty()) {
    return fail("Must have a Standardized Fitness Formula.");
  }
  standardizedFitnessCode = std::make_unique<CompiledProgram>();
  if (!standardizedFitnessCode->Compile(env.standardizedFitnessFormula, messages)) {
    noteFailure(EnvironmentText::StandardizedFitnessFormula, *standardizedFitnessCode);
    return fail("Could not compile Standardized Fitness Formula");
  }

  // 9-10. Where RPB() is and what it must produce.
  rpbNode = FindRpb(baseProgramCode->Tree());
  if (rpbNode == nullptr) {
    return fail(
        "Base Program has no RPB() call.  The RPB() call is the location where genetic "
        "function generation will take place.");
  }
  rpbContext = RpbContext(baseProgramCode->Tree(), functionTable);
  // None here is also kNoRpbContext, the value before any preparation.
  if (rpbContext == DataType::None) {
    return fail("Could not determine the context of the RPB block.");
  }

  // 11. Every attribute is declared (or is one of the special ones).
  std::vector<std::string> names;
  for (const AttributeDecl& attribute : env.attributes) names.push_back(attribute.name);
  // Separate lists per text: Argument0-5 are allowed only in the base program, Target only in the
  // raw formula and Raw only in the standardized one, so Target in the base program fails.
  std::vector<std::string> baseNames = names;
  for (const char* special : {"Argument0", "Argument1", "Argument2", "Argument3", "Argument4", "Argument5"}) {
    baseNames.emplace_back(special);
  }
  if (!AllAttributesDeclared(baseProgramCode->Tree(), baseNames)) {
    return fail("An attribute used in Base Program has not been declared");
  }
  std::vector<std::string> rawNames = names;
  rawNames.emplace_back("Target");
  if (!AllAttributesDeclared(rawFitnessCode->Tree(), rawNames)) {
    return fail("An attribute used in Raw Fitness calculation has not been declared");
  }
  std::vector<std::string> standardizedNames = names;
  standardizedNames.emplace_back("Raw");
  if (!AllAttributesDeclared(standardizedFitnessCode->Tree(), standardizedNames)) {
    return fail("An attribute used in Standard Fitness calculation has not been declared");
  }

  // 12. The selection fits together.
  if (!CheckContextualSoundness(messages)) {
    return fail(
        "The environment is not contextually sound.  At least one selected function or "
        "built-in statement selected requires a data type that is not returned by any "
        "function or is any terminal selected.");
  }

  // 13. Settings that would make the run endless or larger than memory.
  if (!CheckRunSettings(env, messages, fieldNames)) {
    ClearPreparedState();
    return false;
  }
  // All prepared members are set and compileError is empty.
  return true;
}

bool CEnvironmentDoc::CheckContextualSoundness(MessageSink& messages) {
  const Environment& env = environment;
  // One slot per value type, indexed by DataTypeCode; both lambdas ignore any type that is not a
  // value type.
  std::array<bool, 3> produced{};
  std::array<bool, 3> consumed{};
  auto produce = [&](DataType type) {
    if (IsValueType(type)) produced[static_cast<size_t>(DataTypeCode(type))] = true;
  };
  auto consume = [&](DataType type) {
    if (IsValueType(type)) consumed[static_cast<size_t>(DataTypeCode(type))] = true;
  };

  // 1. Terminals.
  if (env.useArguments) {
    // Clamped so argTypes is never read past its size: argumentCount 8 reads 6 columns, -1 reads
    // none.
    const int columns = std::clamp(env.argumentCount, 0, kMaxArguments);
    for (int a = 0; a < columns; ++a) {
      // Without a fitness case there is no column type to read; the arguments are then
      // taken as Number, the type they are declared with in that case.
      produce(env.targetRows.empty() ? DataType::Number
                                     : env.targetRows.front().argTypes[static_cast<size_t>(a)]);
    }
  }
  if (env.randomBooleanConstants) produce(DataType::Boolean);
  if (env.randomNumericConstants) produce(DataType::Number);
  if (env.randomStrings) produce(DataType::String);
  // Counted once; both step 1 and step 3 use it.
  int availableAttributes = 0;
  for (const AttributeDecl& attribute : env.attributes) {
    if (attribute.available) ++availableAttributes;
  }
  if (env.selectableAttributes) {
    for (const AttributeDecl& attribute : env.attributes) {
      // An attribute whose type name is not a value type, such as "None", produces nothing.
      if (attribute.available) produce(DataTypeFromName(attribute.type));
    }
    // Zero available attributes is an error only while selectableAttributes is set.
    if (availableAttributes == 0) {
      messages.ShowMessage(
          "You have checked the box that Attributes are selected, but there are no "
          "selectable attributes given.");
      return false;
    }
  }

  // 2. The selected built-ins.
  bool statements = false;
  bool statementsNeedAttributes = false;
  const int builtinCount = std::min(env.selectedBuiltinCount, kSelectedBuiltinSlots);
  for (int k = 0; k < builtinCount; ++k) {
    const BuiltinInfo* builtin = FindBuiltin(BuiltinNameOfItem(env.selectedBuiltins[static_cast<size_t>(k)]));
    // An item whose name FindBuiltin does not know contributes no flags.
    const unsigned uses = builtin ? builtin->uses : 0;
    if (uses & BuiltinUse::kConsumesBoolean) consume(DataType::Boolean);
    if (uses & BuiltinUse::kConsumesNumber) consume(DataType::Number);
    if (uses & BuiltinUse::kConsumesString) consume(DataType::String);
    if (uses & BuiltinUse::kStatement) statements = true;
    // Set by any selected built-in carrying the flag, whether or not that built-in is a statement.
    if (uses & BuiltinUse::kNeedsAttributes) statementsNeedAttributes = true;
  }

  // 3. Statements need a statement position, and some need attributes.
  if (statements) {
    // Any context other than these four value contexts counts as statement-generating.
    if (rpbContext == DataType::Number || rpbContext == DataType::Boolean ||
        rpbContext == DataType::String || rpbContext == DataType::AnyValue) {
      messages.ShowMessage("Statements were selected, but the RPB() context is not a statement-generating branch.");
      return false;
    }
    if (statementsNeedAttributes && (!env.selectableAttributes || availableAttributes == 0)) {
      messages.ShowMessage(
          "Statement(s) that require attributes were selected, but the Select Attributes box is unchecked.");
      return false;
    }
    // With statements selected the result is decided here: steps 4 and 5, and the
    // produced/consumed comparison, are skipped.
    return true;
  }

  // 4. Every user function, selected or not.
  const int functionCount = static_cast<int>(env.userFunctions.size());
  for (int i = 0; i < functionCount; ++i) {
    // Walks the table by position up to userFunctions.size(), so it relies on step 3 having
    // registered every function.
    const std::string& name = functionTable.NameAt(i);
    const int parameters = functionTable.ParamCount(name);
    for (int p = 0; p < parameters; ++p) consume(functionTable.ParamType(name, p));
    // A Void return is not a value type, so it produces nothing.
    produce(functionTable.ReturnType(name));
  }

  // 5. Each type is produced exactly when it is consumed.
  return produced == consumed;
}

}  // namespace kelvor
