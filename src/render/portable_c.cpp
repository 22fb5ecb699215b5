// Portable C: the file around the C expressions of the evolved tree (see
// portable_c_walk.cpp for the walk that builds them), and the two walks that make it.

#include "render/portable_c.h"

#include <set>
#include <string_view>

#include "render/functional_list.h"
#include "render/portable_c_writer.h"

namespace kelvor {

namespace portable_c {

namespace {

// "&F := " and the body's value as a functional list, safe inside a C comment.
std::string BodyComment(const FunctionSignature& function) {
  // Child 1 of the body is the value the function defines. NodeToFunctionalList starts a call form
  // with a space, so a space is added only before bare text, giving &F := +(x, 1) but &F := x.
  const std::string value = NodeToFunctionalList(function.body->GetChild(1));
  std::string text = "&" + function.name + " :=";
  if (value.empty() || value[0] != ' ') text += ' ';
  text += value;
  // Every "*/" becomes "* /". Written character by character: GCC 12 warns falsely
  // (-Wrestrict) on inserts into the string once this is inlined.
  std::string comment;
  comment.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    comment += text[i];
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') comment += ' ';
  }
  return comment;
}

// Return-type spelling without a trailing space; callers add the space except after const char *,
// which already ends in one.
std::string_view CTypeName(CType type) {
  switch (type) {
    case CType::kDouble: return "double";
    case CType::kInt: return "int";
    case CType::kText: return "const char *";
  }
  return "double";
}

// Unlike CTypeName, the scalar spellings end in a space so a parameter name can be appended
// directly.
std::string_view FormType(ArgumentForm form) {
  switch (form) {
    case ArgumentForm::kNumber: return "double ";
    case ArgumentForm::kTruth: return "int ";
    case ArgumentForm::kText: return "const char *";
  }
  return "double ";
}

}  // namespace

// Builds the file from what the last Walk recorded: used helpers, argument forms, the root
// expression and the called functions. GeneratePortableC calls it only after Walk succeeded.
std::string Writer::File() const {
  const int n = input_.argumentCount;
  std::set<Helper> helpers = used_;
  // The driver always reads lines; truth arguments also need kv_read_truth and number arguments
  // kv_number to turn their texts into values.
  helpers.insert(kReadLine);
  for (int k = 0; k < n; ++k)
    if (forms_[static_cast<size_t>(k)] == ArgumentForm::kTruth) helpers.insert(kReadTruth);
    else if (forms_[static_cast<size_t>(k)] == ArgumentForm::kNumber) helpers.insert(kNumber);
  // Each helper's own needs, which come earlier in the list.
  for (int h = kHelperCount - 1; h >= 0; --h)
    if (helpers.count(static_cast<Helper>(h)))
      for (const Helper need : HelperOf(static_cast<Helper>(h)).needs) helpers.insert(need);

  // parameters is the argument list shared by kelvor_evolved and kelvor_value; argumentsNote
  // describes each argument's form in the banner.
  std::string parameters;
  std::string argumentsNote;
  for (int k = 0; k < n; ++k) {
    const ArgumentForm form = forms_[static_cast<size_t>(k)];
    parameters += (k > 0 ? ", " : "") + std::string(FormType(form)) + ArgumentName(k);
    argumentsNote += " *     " + ArgumentName(k) + " is &Argument" + std::to_string(k) +
                     (form == ArgumentForm::kNumber  ? ", as a number"
                      : form == ArgumentForm::kTruth ? ", as a truth (1 or 0)"
                                                     : ", as its text") +
                     "\n";
  }
  const std::string resultType(CTypeName(root_.type));
  const std::string resultDeclaration =
      resultType + (root_.type == CType::kText ? "" : " ") + "kelvor_evolved(" + parameters + ")";

  std::string f;
  f += "/*\n"
       " * Portable C of a program evolved by Kelvor. kelvor_evolved() computes, for one\n"
       " * fitness case, the value that the base program\n"
       " *     &" + resultName_ + " := RPB();\n"
       " * assigns, by Kelvor's own value rules: every arithmetic result is read back from\n"
       " * its text with six decimals, division by zero gives 1, and so on.\n"
       " *\n" + argumentsNote +
       " *\n"
       " * Build: cc -std=c99 -o evolved FILE.c -lm\n"
       " * Run:   ./evolved ARGUMENT...   prints the result of one case\n"
       " *        ./evolved < CASES       one case per line, its arguments separated by commas\n"
       " * Results are written as Kelvor writes them.\n"
       " */\n"
       "#include <math.h>\n"
       "#include <stdio.h>\n"
       "#include <stdlib.h>\n"
       "#include <string.h>\n"
       "\n"
       "enum { KV_ARGUMENTS = " + std::to_string(n) + ", KV_TEXT_SIZE = 400 };\n"
       "\n" + resultDeclaration + ";\n"
       "\n"
       "/* ---- Kelvor's value rules ---- */\n";
  // Helpers are written in Helper order, so each one's needs, which come earlier, are defined
  // above it; the two reading helpers wait for the Running it section.
  for (int h = 0; h < kHelperCount; ++h) {
    if (!helpers.count(static_cast<Helper>(h)) || h == kReadLine || h == kReadTruth) continue;
    f += "\n";
    f += HelperOf(static_cast<Helper>(h)).code;
  }

  // The user functions, in the environment's order, declared before any is defined.
  std::vector<const FunctionSignature*> called;
  // Only the functions the walk recorded are written, in the catalogue's order rather than the
  // map's.
  for (const FunctionSignature& function : input_.functions.All())
    if (functions_.count(function.name)) called.push_back(&function);
  std::map<std::string, std::string> heads;
  // A head lists the function's own parameters as doubles, then the program arguments its body
  // reads, then out when it writes text. An empty list becomes void, which a C prototype needs in
  // order to mean no parameters.
  for (const FunctionSignature* function : called) {
    const FunctionInfo& info = functions_.at(function->name);
    std::string list;
    for (const FunctionParameter& parameter : function->parameters)
      list += (list.empty() ? "" : ", ") + std::string("double ") + ParameterName(parameter.name);
    for (const int k : info.arguments)
      list += (list.empty() ? "" : ", ") + std::string(FormType(forms_[static_cast<size_t>(k)])) + ArgumentName(k);
    if (info.writesText) list += (list.empty() ? "" : ", ") + std::string("FILE *out");
    heads[function->name] = "static double " + FunctionName(function->name) + "(" + (list.empty() ? "void" : list) + ")";
  }
  if (!called.empty()) {
    f += "\n/* ---- User functions ---- */\n\n";
    // All prototypes come first, so bodies may call each other in any order.
    for (const FunctionSignature* function : called) f += heads[function->name] + ";\n";
    for (const FunctionSignature* function : called) {
      const FunctionInfo& info = functions_.at(function->name);
      f += "\n/* " + BodyComment(*function) + " */\n";
      f += heads[function->name] + "\n{\n";
      for (const FunctionParameter& parameter : function->parameters)
        if (!info.parametersRead.count(parameter.name)) f += "    (void)" + ParameterName(parameter.name) + ";\n";
      f += "    return ";
      // 11 is the column after the four spaces and return, so WriteExpr breaks long bodies against
      // the right width.
      WriteExpr(info.body.c, 11, f);
      f += ";\n}\n";
    }
  }

  // kelvor_value takes the arguments plus out; kelvor_evolved passes NULL so it only computes,
  // while kv_case passes stdout to print.
  std::string valueParameters = parameters + (parameters.empty() ? "" : ", ") + "FILE *out";
  std::string passed;
  for (int k = 0; k < n; ++k) passed += (k > 0 ? ", " : "") + ArgumentName(k);
  f += "\n/* ---- The evolved program ---- */\n"
       "\n/* The value RPB() gives, written to out (when not NULL) as Kelvor writes it. */\n"
       "static " + resultType + (root_.type == CType::kText ? "" : " ") + "kelvor_value(" + valueParameters +
       ")\n{\n";
  for (int k = 0; k < n; ++k)
    if (!argumentUsed_[static_cast<size_t>(k)]) f += "    (void)" + ArgumentName(k) + ";\n";
  f += "    return ";
  WriteExpr(root_.c, 11, f);
  f += ";\n}\n"
       "\n" + resultDeclaration + "\n{\n"
       "    return kelvor_value(" + passed + (passed.empty() ? "" : ", ") + "NULL);\n"
       "}\n";

  f += "\n/* ---- Running it ---- */\n\n";
  f += HelperOf(kReadLine).code;
  if (helpers.count(kReadTruth)) {
    f += "\n";
    f += HelperOf(kReadTruth).code;
  }
  f += "\n/* Runs one case given as texts: prints its result, or says why it cannot. */\n"
       "static int kv_case(char **field, long line)\n"
       "{\n";
  std::string call;
  // Number arguments are converted where they are declared; truth ones are only declared here and
  // filled by kv_read_truth below, which can refuse the text.
  for (int k = 0; k < n; ++k) {
    const std::string a = ArgumentName(k);
    const std::string t = "field[" + std::to_string(k) + "]";
    switch (forms_[static_cast<size_t>(k)]) {
      case ArgumentForm::kNumber: f += "    double " + a + " = kv_number(" + t + ");\n"; break;
      case ArgumentForm::kText: f += "    const char *" + a + " = " + t + ";\n"; break;
      case ArgumentForm::kTruth: f += "    int " + a + ";\n"; break;
    }
  }
  bool lineUsed = false;
  for (int k = 0; k < n; ++k) {
    if (forms_[static_cast<size_t>(k)] != ArgumentForm::kTruth) continue;
    const std::string a = ArgumentName(k);
    // The message names the argument 1-based; a line of 0, which main passes for command-line
    // arguments, prints no line prefix.
    f += "    if (!kv_read_truth(field[" + std::to_string(k) + "], " + std::to_string(k + 1) + ", line, &" + a +
         "))\n        return 0;\n";
    lineUsed = true;
  }
  if (!lineUsed) f += "    (void)line;\n";
  f += "    kelvor_value(" + passed + ", stdout);\n"
       "    putchar('\\n');\n"
       "    return 1;\n"
       "}\n"
       "\n";
  f += kMainFunction;
  return f;
}

}  // namespace portable_c

namespace {

// The attribute that a base program of the shape "&R := RPB();" assigns; null otherwise.
const std::string* ResultAttribute(const ProgramNode* base) {
  // Accepts only an Assign with no third child whose slot 0 is an attribute reference and slot 1
  // the RPB() call; the returned pointer refers into base.
  if (!base || base->GetCode() != NodeCode::Assign || base->GetChild(2)) return nullptr;
  const ProgramNode* target = base->GetChild(0);
  const ProgramNode* source = base->GetChild(1);
  if (!target || target->GetCode() != NodeCode::AttributeRef || !source || source->GetCode() != NodeCode::RpbCall)
    return nullptr;
  return &target->GetText();
}

}  // namespace

std::string PortableC::Shown() const {
  if (ok) return text;
  return "/* Portable C cannot express this program: " + refusal + ". */\n";
}

PortableC GeneratePortableC(const PortableCInput& input) {
  using namespace portable_c;
  PortableC result;
  // The checks run in a fixed order and each returns at once, so the refusal names the first
  // problem found and ok stays false.
  if (!input.baseTree) {
    result.refusal = "there is no compiled base program (the environment was not prepared)";
    return result;
  }
  const std::string* resultName = ResultAttribute(input.baseTree);
  if (!resultName) {
    result.refusal = "its base program, which does more than assign RPB() to an attribute (as &Result := RPB();)";
    return result;
  }
  if (!input.branch) {
    result.refusal = "there is no evolved program";
    return result;
  }
  if (input.argumentCount < 1 || input.argumentCount > 6) {
    result.refusal = "the number of arguments, which is not 1 to 6";
    return result;
  }
  // First walk: the arguments whose texts are read. Second: the file.
  std::array<ArgumentForm, 6> forms{};
  // All six slots get a form, even those past argumentCount: Boolean becomes a truth, String a
  // text, anything else a number.
  for (size_t k = 0; k < forms.size(); ++k) {
    const DataType type = input.argumentTypes[k];
    forms[k] = type == DataType::Boolean  ? ArgumentForm::kTruth
               : type == DataType::String ? ArgumentForm::kText
                                          : ArgumentForm::kNumber;
  }
  // The first walk only finds which arguments are read as texts. Those switch to the text form,
  // and a fresh Writer walks again with the changed forms; only the second writer's File is
  // produced.
  Writer first(input, forms, *resultName);
  if (!first.Walk()) {
    result.refusal = first.Refusal();
    return result;
  }
  for (int k = 0; k < input.argumentCount; ++k)
    if (first.ArgumentTextRead(k)) forms[static_cast<size_t>(k)] = ArgumentForm::kText;
  Writer writer(input, forms, *resultName);
  if (!writer.Walk()) {
    result.refusal = writer.Refusal();
    return result;
  }
  result.ok = true;
  result.text = writer.File();
  return result;
}

}  // namespace kelvor
