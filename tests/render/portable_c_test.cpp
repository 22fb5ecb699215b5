// Portable C, tested by compiling it: random programs of everything the compact code
// covers, and the honor rolls of the numeric examples, are rendered, compiled with the
// system's C compiler under -std=c99 -Wall -Werror -pedantic, and run on every fitness
// case; each printed result must be the text Kelvor's own evaluation leaves.
#include "render/portable_c.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <string_view>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/values.h"
#include "document/environment_doc.h"
#include "document/environment_json.h"
#include "engine/case_trace.h"
#include "engine/random.h"
#include "engine/simulation.h"
#include "language/numeric_code.h"
#include "render/functional_list.h"
#include "render/render_sources.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

// Three arguments (two numbers and a truth) whose texts try the value rules: signs,
// "1" (a true text), "1.0" (not one), numbers that "=" compares as texts; user
// functions that divide, read an argument from their body, call each other and give
// whole numbers.
constexpr const char* kMixedEnvironment = R"json({
  "name": "mixed", "populationSize": 10, "honorRollSize": 1, "maxEvaluations": 0,
  "generationStrategy": 2, "minDepth": 2, "maxDepth": 6, "argumentCount": 3,
  "targetRows": [
    {"args": ["-0.500000", "2.5", "TRUE", " ", " ", " "], "target": "0", "argTypes": [0, 0, 1, 0, 0, 0], "targetType": 0},
    {"args": ["1", "-0.5", "FALSE", " ", " ", " "], "target": "0", "argTypes": [0, 0, 1, 0, 0, 0], "targetType": 0},
    {"args": ["1.0", "1", "T", " ", " ", " "], "target": "0", "argTypes": [0, 0, 1, 0, 0, 0], "targetType": 0},
    {"args": ["0", "0", "0", " ", " ", " "], "target": "0", "argTypes": [0, 0, 1, 0, 0, 0], "targetType": 0},
    {"args": ["-1.5", "-1.5", "YES", " ", " ", " "], "target": "0", "argTypes": [0, 0, 1, 0, 0, 0], "targetType": 0},
    {"args": ["7", "3.000000", "N", " ", " ", " "], "target": "0", "argTypes": [0, 0, 1, 0, 0, 0], "targetType": 0},
    {"args": ["0.000001", "1e3", "1", " ", " ", " "], "target": "0", "argTypes": [0, 0, 1, 0, 0, 0], "targetType": 0},
    {"args": ["123456.789", "-0.0000004", "F", " ", " ", " "], "target": "0", "argTypes": [0, 0, 1, 0, 0, 0], "targetType": 0}
  ],
  "attributes": [
    {"name": "Result", "type": "Number", "persistent": false, "available": false},
    {"name": "K", "type": "Number", "persistent": false, "available": true}
  ],
  "useArguments": true, "selectableAttributes": true,
  "userFunctions": [
    {"name": "Square", "returnType": "Number", "selected": true, "body": "&Square := &n * &n;",
     "parameters": [{"name": "n", "type": "Number"}]},
    {"name": "Half", "returnType": "Number", "selected": true, "body": "&Half := &a / (&b + &Argument0);",
     "parameters": [{"name": "a", "type": "Number"}, {"name": "b", "type": "Number"}]},
    {"name": "Whole", "returnType": "Number", "selected": true, "body": "&Whole := Square(round(&w)) % 7;",
     "parameters": [{"name": "w", "type": "Number"}]},
    {"name": "Ratio", "returnType": "Number", "selected": true, "body": "&Ratio := &p / &q;",
     "parameters": [{"name": "p", "type": "Number"}, {"name": "q", "type": "Number"}]}
  ],
  "selectedBuiltins": ["Function +", "Function -", "Function *", "Function /", "B-Function not", "B-Function &&"],
  "baseProgram": "&Result := RPB();",
  "rawFitnessFormula": "abs(&Target - &Result)",
  "standardizedFitnessFormula": "&Raw"
})json";

// Reads examples/<name>.json under KELVOR_SOURCE_DIR whole, in binary so that line endings stay as
// stored.
std::string ReadExample(const std::string& name) {
  std::ifstream in(std::string(KELVOR_SOURCE_DIR) + "/examples/" + name + ".json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Random trees of what the compact code covers, with a fixed seed.
class TreeMaker {
 public:
  explicit TreeMaker(uint32_t seed) : random_(seed) {}

  // A numeric subtree is a terminal at depth 1 or one time in five. Otherwise it is one of twelve
  // equally likely cases, and division takes two of them, so division by zero comes up often. The
  // calls use Square and Whole with one argument and Half and Ratio with two, as the mixed
  // environment declares them.
  ProgramNode::Ptr Number(int depth) {
    if (depth <= 1 || Pick(5) == 0) return NumberTerminal();
    switch (Pick(12)) {
      case 0: return Binary(NodeCode::Add, "+", depth);
      case 1: return Binary(NodeCode::Subtract, "-", depth);
      case 2: return Binary(NodeCode::Multiply, "*", depth);
      case 3:
      case 4: return Binary(NodeCode::Divide, "/", depth);
      case 5: return Binary(NodeCode::Modulo, "%", depth);
      case 6: return MakeNode(NodeCode::Negate, "-", Number(depth - 1));
      case 7: {
        static const char* const kNames[] = {"sin", "cos", "tan", "log", "sqrt", "abs", "round", "trunc"};
        return MakeNode(NodeCode::MathFunction, kNames[Pick(8)], Number(depth - 1));
      }
      case 8: return Truth(depth);  // a truth read as a number: 1 or 0
      case 9: {
        static const char* const kOne[] = {"Square", "Whole"};
        return MakeNode(NodeCode::FunctionCall, kOne[Pick(2)], Number(depth - 1));
      }
      default: {
        static const char* const kTwo[] = {"Half", "Ratio"};
        return MakeNode(NodeCode::FunctionCall, kTwo[Pick(2)], Number(depth - 1), Number(depth - 1));
      }
    }
  }

  ProgramNode::Ptr Truth(int depth) {
    // One leaf in three is a number terminal, which tries the truth of a number.
    if (depth <= 1 || Pick(6) == 0) return Pick(3) == 0 ? NumberTerminal() : TruthTerminal();
    switch (Pick(8)) {
      case 0: return MakeNode(NodeCode::Not, "not", Truth(depth - 1));
      case 1: return MakeNode(NodeCode::And, "&&", Truth(depth - 1), Truth(depth - 1));
      case 2: return MakeNode(NodeCode::Or, "||", Truth(depth - 1), Truth(depth - 1));
      case 3: return MakeNode(NodeCode::Not, "not", Number(depth - 1));  // a number's truth
      case 4:
      case 5: {
        // "=" and "!=" compare the texts of two terminals.
        static const char* const kOps[] = {"=", "!=", "<>"};
        // Only terminals go on either side of "=", "!=" and "<>", the one shape portable C accepts
        // for these, as the refusals test shows.
        auto left = Pick(2) ? NumberTerminal() : TruthTerminal();
        auto right = Pick(2) ? NumberTerminal() : TruthTerminal();
        return MakeNode(NodeCode::Compare, kOps[Pick(3)], std::move(left), std::move(right));
      }
      default: {
        static const char* const kOps[] = {"<", ">", "<=", ">="};
        return MakeNode(NodeCode::Compare, kOps[Pick(4)], Number(depth - 1), Number(depth - 1));
      }
    }
  }

  // A program: numeric or truth-valued at its root, now and then a lone terminal.
  ProgramNode::Ptr Program(int depth) {
    // One program in ten is a lone terminal, two in ten are truth-valued, and the rest are
    // numeric.
    const int kind = Pick(10);
    if (kind == 0) return Pick(2) ? NumberTerminal() : TruthTerminal();
    if (kind <= 2) return Truth(depth);
    return Number(depth);
  }

 private:
  int Pick(int n) { return random_.RandomIndex(n); }
  ProgramNode::Ptr Binary(int32_t code, const char* text, int depth) {
    return MakeNode(code, text, Number(depth - 1), Number(depth - 1));
  }
  ProgramNode::Ptr NumberTerminal() {
    static const char* const kConstants[] = {"0", "1", "2", "0.5", "-0.5", "3.000000", "1.0", "-2.25", "1e2", "10"};
    switch (Pick(5)) {
      case 0: return MakeNode(NodeCode::NumberConstant, kConstants[Pick(10)]);
      // K is the mixed environment's available Number attribute; Argument0 and Argument1 are its
      // two numeric arguments.
      case 1: return MakeNode(NodeCode::AttributeRef, "K");
      default: return MakeNode(NodeCode::AttributeRef, Pick(2) ? "Argument0" : "Argument1");
    }
  }
  ProgramNode::Ptr TruthTerminal() {
    static const char* const kConstants[] = {"TRUE", "FALSE", "1", "0"};
    // Argument2 is the truth argument, argument type 1 in every target row.
    if (Pick(2)) return MakeNode(NodeCode::AttributeRef, "Argument2");
    return MakeNode(NodeCode::BooleanConstant, kConstants[Pick(4)]);
  }

  MersenneRandom random_;
};

// One program to compile and what it must print, one line per case.
struct Compiled {
  // The rendered C source, with its own main.
  std::string c;
  std::string cases;     // one case per line, arguments joined by commas
  std::string expected;  // Kelvor's result text per case, one per line
  // A label for failures: where the program came from and its tree as a functional list.
  std::string what;
};

// An environment prepared as a run prepares it.
struct Prepared {
  CEnvironmentDoc document;
  // Parses the JSON and prepares it as a run does; failures are EXPECTs, so construction goes on
  // and later checks fail instead.
  explicit Prepared(const std::string& json) {
    std::string error;
    EXPECT_TRUE(EnvironmentFromJson(json, document.environment, error)) << error;
    RecordingMessageSink messages;
    EXPECT_TRUE(document.PrepareForRun(messages)) << (messages.messages.empty() ? "" : messages.messages[0]);
  }
  // Kelvor's evaluation of tree on every case, as fitness testing makes it, one
  // result text per line, and the cases as lines of arguments.
  void Evaluate(const ProgramNode* tree, Compiled& program) const {
    const Environment& env = document.environment;
    // The cast lets this const method hand the document to PreparedRunOf.
    const PreparedRun prepared = PreparedRunOf(const_cast<CEnvironmentDoc&>(document));
    for (size_t c = 0; c < env.targetRows.size(); ++c) {
      // Each case gets a fresh store with every environment attribute declared, so nothing carries
      // over from one case to the next.
      AttributeStore store;
      for (const AttributeDecl& attribute : env.attributes)
        store.Declare(DataTypeFromName(attribute.type), attribute.name, 0);
      RunFitnessCases(prepared, tree, store, c);
      // Result is read after the case runs; its text is what the compiled program must print.
      program.expected += store.Get("Result") + "\n";
      for (int n = 0; n < env.argumentCount; ++n)
        program.cases += (n > 0 ? "," : "") + env.targetRows[c].args[static_cast<size_t>(n)];
      program.cases += "\n";
    }
  }
};

// Runs command through the shell and collects its standard output. status gets pclose's wait
// status; when popen fails it is left as the caller set it, which is why callers start it at -1.
std::string CommandOutput(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

// True only when cc runs and exits with 0.
bool HaveCompiler() { return std::system("cc --version > /dev/null 2>&1") == 0; }

// The names a program's file defines for the linker or for the whole file: its
// helpers, functions and constants (kv_, u_, kelvor_, KV_) and main.
std::set<std::string> DefinedNames(const std::string& c) {
  std::set<std::string> names;
  auto word = [](char x) { return std::isalnum(static_cast<unsigned char>(x)) || x == '_'; };
  // Scans maximal runs of letters, digits and underscores, so a token is taken whole wherever it
  // appears, in code or inside a string, and kv_x inside kv_xy is never matched on its own.
  for (size_t at = 0; at < c.size();) {
    if (!word(c[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < c.size() && word(c[end])) ++end;
    const std::string_view token(c.data() + at, end - at);
    if (token.starts_with("kv_") || token.starts_with("u_") || token.starts_with("kelvor_") ||
        token.starts_with("KV_") || token == "main")
      names.insert(std::string(token));
    at = end;
  }
  return names;
}

// Compiles every program with one call of the compiler and checks what each prints
// for its cases. A compiler call per program would take most of a minute, so the
// programs share a few files, each program's names made its own by macros; one
// driver runs them all.
void CompileAndRun(const std::vector<Compiled>& programs) {
  // The directory is named after the process id, so runs of the test in separate processes keep
  // their files apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kelvor-portable-c-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  constexpr size_t kPerFile = 50;
  std::string driver = "#include <stdio.h>\n";
  // The driver's table holds the renamed mains in program order, so entry k, file cases<k>.txt and
  // marker #k all mean program k.
  std::string table = "static int (*const programs[])(int, char **) = {\n";
  // The count of files rounds up: 120 programs at fifty per file take 3 files.
  std::vector<std::string> files((programs.size() + kPerFile - 1) / kPerFile);
  for (size_t k = 0; k < programs.size(); ++k) {
    const std::string id = std::to_string(k);
    const std::set<std::string> names = DefinedNames(programs[k].c);
    std::string& file = files[k / kPerFile];
    for (const std::string& name : names)
      file += "#define " + name + " " + (name == "main" ? "program_main" : "p" + id + "_" + name) +
              (name == "main" ? "_" + id : "") + "\n";
    file += programs[k].c;
    // Undefining lets the next program in the file reuse the same names under its own prefix.
    for (const std::string& name : names) file += "#undef " + name + "\n";
    // Program k's cases go to cases<k>.txt, which the driver opens as standard input before
    // calling it.
    std::ofstream(dir / ("cases" + id + ".txt"), std::ios::binary) << programs[k].cases;
    driver += "int program_main_" + id + "(int, char **);\n";
    table += "    program_main_" + id + ",\n";
  }
  std::string sources;
  for (size_t f = 0; f < files.size(); ++f) {
    const std::filesystem::path path = dir / ("programs" + std::to_string(f) + ".c");
    std::ofstream(path, std::ios::binary) << files[f];
    sources += " '" + path.string() + "'";
  }
  // The driver reopens standard input on each program's case file, prints #k and calls the program
  // with argc 1. The program then gets no case on its command line and reads every line of
  // standard input, the mode RunsOneCaseOrEveryLineOfItsInput tries. A non-zero return prints a
  // line that fails the comparison. argv[1] is the directory passed in the run below.
  driver += table + "};\n" +
            "int main(int argc, char **argv)\n"
            "{\n"
            "    char name[4096];\n"
            "    size_t k;\n"
            "    (void)argc;\n"
            "    for (k = 0; k < sizeof programs / sizeof programs[0]; ++k) {\n"
            "        snprintf(name, sizeof name, \"%s/cases%lu.txt\", argv[1], (unsigned long)k);\n"
            "        if (!freopen(name, \"r\", stdin))\n"
            "            return 3;\n"
            "        printf(\"#%lu\\n\", (unsigned long)k);\n"
            "        fflush(stdout);\n"
            "        if (programs[k](1, argv) != 0)\n"
            "            printf(\"exit code not 0\\n\");\n"
            "        fflush(stdout);\n"
            "    }\n"
            "    return 0;\n"
            "}\n";
  std::ofstream(dir / "driver.c", std::ios::binary) << driver;
  int status = -1;
  const std::string compiled =
      CommandOutput("cc -std=c99 -Wall -Werror -pedantic -o '" + (dir / "all").string() + "' '" +
                        (dir / "driver.c").string() + "'" + sources + " -lm 2>&1",
                    status);
  // A failed compile stops the test with the compiler's messages; -Werror makes any warning a
  // failure.
  ASSERT_EQ(status, 0) << compiled;
  const std::string output = CommandOutput("'" + (dir / "all").string() + "' '" + dir.string() + "'", status);
  // A non-zero status means the driver could not open a case file (it returns 3) or did not end
  // normally.
  ASSERT_EQ(status, 0);
  // The output, split at the markers, program by program.
  std::vector<std::string> printed(programs.size());
  size_t at = 0;
  long current = -1;
  // Lines after the marker #k belong to program k; anything printed before the first marker is
  // dropped, since current starts at -1.
  while (at < output.size()) {
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end - at);
    // A last line without a newline is still taken, and the loop ends after it.
    at = end == std::string::npos ? output.size() : end + 1;
    if (line.starts_with("#")) {
      current = std::stol(line.substr(1));
    } else if (current >= 0) {
      printed[static_cast<size_t>(current)] += line + "\n";
    }
  }
  for (size_t k = 0; k < programs.size(); ++k)
    EXPECT_EQ(printed[k], programs[k].expected) << programs[k].what << "\n" << programs[k].c;
  // The directory is removed only when the test gets this far; an ASSERT above returns first and
  // leaves it in place.
  std::filesystem::remove_all(dir);
}

TEST(PortableC, ComputesWhatKelvorComputes) {
  if (!HaveCompiler()) GTEST_SKIP() << "no C compiler (cc)";
  std::vector<Compiled> programs;

  // Random programs in the mixed environment.
  const Prepared mixed(kMixedEnvironment);
  // The base input carries the environment with no branch; each tree is placed into a copy of it.
  const PortableCInput base = MakePortableCInput(nullptr, mixed.document);
  TreeMaker maker(5);
  int refused = 0;
  for (int i = 0; i < 240; ++i) {
    // Depths cycle from 2 to 6.
    const ProgramNode::Ptr tree = maker.Program(2 + i % 5);
    PortableCInput input = base;
    input.branch = tree.get();
    const PortableC c = GeneratePortableC(input);
    NumericCode code;
    const bool compact =
        code.Build(tree.get(), NumericCode::Use::kValue, 2500, &mixed.document.functionTable);
    // Whatever the compact code covers, portable C expresses.
    if (compact) {
      EXPECT_TRUE(c.ok) << c.refusal << "\n" << NodeToFunctionalList(tree.get());
    }
    // Refused programs are counted and skipped; only rendered ones are compiled and compared.
    if (!c.ok) {
      ++refused;
      continue;
    }
    Compiled program;
    program.c = c.text;
    program.what = "random program " + std::to_string(i) + ": " + NodeToFunctionalList(tree.get());
    // Kelvor's own results for every case become the expected output.
    mixed.Evaluate(tree.get(), program);
    programs.push_back(std::move(program));
  }
  // Most of them: the refusals are calls whose arguments read truths, and the like.
  EXPECT_LT(refused, 60);

  // The honor rolls of runs of the numeric examples.
  for (const char* example : {"quartic", "sextic", "multiplexer"}) {
    Prepared prepared(ReadExample(example));
    // A smaller population and a roll of 10, with seed 3, one thread and a stop after generation
    // 6, keep the run short and the same from one test run to the next.
    prepared.document.environment.populationSize = 120;
    prepared.document.environment.honorRollSize = 10;
    RunDisplay display;
    NullMessagePump pump;
    RecordingMessageSink messages;
    MersenneRandom random(3);
    Simulation simulation(PreparedRunOf(prepared.document), display, pump, messages, random);
    simulation.stopAfterGeneration = 6;
    simulation.threads = 1;
    simulation.Run();
    int entries = 0;
    for (const Individual& entry : simulation.HonorRoll()) {
      // Empty roll entries are skipped; the count below still requires all 10 entries to hold a
      // tree.
      if (!entry.tree) continue;
      // Renders from a roll entry and the document; the examples' best programs must never be
      // refused.
      const PortableC c = GeneratePortableC(entry, prepared.document);
      ASSERT_TRUE(c.ok) << example << ": " << c.refusal;
      Compiled program;
      program.c = c.text;
      program.what = std::string(example) + " honor roll: " + NodeToFunctionalList(entry.tree.get());
      prepared.Evaluate(entry.tree.get(), program);
      programs.push_back(std::move(program));
      ++entries;
    }
    EXPECT_EQ(entries, 10) << example;
  }
  // All programs, random and from the rolls, go through a single compiler call.
  CompileAndRun(programs);
}

// A program compiled on its own, as a user compiles it, and run from a shell.
struct Standalone {
  std::filesystem::path dir;
  // The program is compiled alone, with -Wextra as well, into a directory named after the process
  // id; compiled records whether cc exited with 0, and compiler holds its messages.
  explicit Standalone(const std::string& c) {
    dir = std::filesystem::temp_directory_path() / ("kelvor-portable-c-one-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "evolved.c", std::ios::binary) << c;
    int status = -1;
    compiler = CommandOutput("cc -std=c99 -Wall -Wextra -Werror -pedantic -o '" + (dir / "evolved").string() + "' '" +
                                 (dir / "evolved.c").string() + "' -lm 2>&1",
                             status);
    compiled = status == 0;
  }
  // The directory goes with the object.
  ~Standalone() { std::filesystem::remove_all(dir); }
  // Runs it with args, input on standard input; standard error joins the output.
  std::string Run(const std::string& args, const std::string& input, int& exitCode) const {
    // Input is written to a file and redirected, so an empty input gives the program an immediate
    // end of file.
    std::ofstream(dir / "in", std::ios::binary) << input;
    int status = -1;
    const std::string out = CommandOutput(
        "'" + (dir / "evolved").string() + "' " + args + " < '" + (dir / "in").string() + "' 2>&1", status);
    // The exit code is -1 when the program did not exit normally, as on a signal.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }
  std::string compiler;
  bool compiled = false;
};

TEST(PortableC, RunsOneCaseOrEveryLineOfItsInput) {
  if (!HaveCompiler()) GTEST_SKIP() << "no C compiler (cc)";
  const Prepared mixed(kMixedEnvironment);
  RecordingMessageSink messages;
  CompiledProgram program;
  // Division by zero gives "1.0" where C's "/" would give inf; a truth argument.
  ASSERT_TRUE(program.Compile("&Argument0 / ((&Argument1 - &Argument1) + 0) + Half(&Argument2, 2)", messages));
  const PortableC c = GeneratePortableC(MakePortableCInput(program.Tree(), mixed.document));
  ASSERT_TRUE(c.ok) << c.refusal;
  // Numbers become double parameters and the truth becomes an int, named arg1 to arg3 in order.
  EXPECT_NE(c.text.find("double kelvor_evolved(double arg1, double arg2, int arg3)"), std::string::npos) << c.text;
  const Standalone evolved(c.text);
  ASSERT_TRUE(evolved.compiled) << evolved.compiler;
  int code = -1;
  EXPECT_EQ(evolved.Run("2 5 TRUE", "", code), "1.250000\n");  // 2 / 0 gives 1; 1 / (2 + 2)
  EXPECT_EQ(code, 0);
  // With no case on the command line, each line of standard input is one case: the \r\n ending is
  // accepted and the empty line prints nothing. On -2,0,NO, -2 / 0 gives 1, and Half(NO, 2)
  // divides by 2 + -2, giving 1 again, so the result is 2.000000.
  EXPECT_EQ(evolved.Run("", "2,5,TRUE\r\n\n-2,0,NO\n", code), "1.250000\n2.000000\n");
  EXPECT_EQ(code, 0);
  // Two command-line arguments where three make a case bring a usage message and exit code 2.
  EXPECT_NE(evolved.Run("2 5", "", code).find("give the 3 arguments of one case"), std::string::npos);
  EXPECT_EQ(code, 2);
  // 1 / 0 gives 1 and Half(TRUE, 2) is 1 / (2 + 1), so the result is 1.333333; the short second
  // line is reported with its line number and exit code 2.
  EXPECT_EQ(evolved.Run("", "1,2,TRUE\n1,2\n", code), "1.333333\nline 2: 2 arguments, where a case has 3\n");
  EXPECT_EQ(code, 2);
  // An argument that is not a truth text is named by its line and position.
  EXPECT_EQ(evolved.Run("", "1,2,maybe\n", code), "line 1: argument 3 is a truth (TRUE or FALSE), not 'maybe'\n");
  EXPECT_EQ(code, 2);
}

TEST(PortableC, NamesWhatItCannotExpress) {
  const Prepared mixed(kMixedEnvironment);
  struct Case {
    const char* program;
    const char* refusal;
  };
  // Each program compiles but has one shape portable C refuses: a statement at the root, a text
  // function, &Target, "=" on computed operands, the truth of a call, or a comparison passed as an
  // argument.
  const Case cases[] = {
      {"&Result := 1;", "the statement Assign"},
      {"GetAt(&Result, 1, 1)", "GetAt, which works on texts"},
      {"&Target + 1", "&Target, which holds the previous case's target while RPB() runs"},
      {"(&Argument0 + 1) = 2", "\"=\" between operands that are not both constants or attributes"},
      {"not(Square(2))", "the truth of a call of Square"},
      {"Square(2 > 1)", "an argument of Square that is not arithmetic, a constant, an attribute or a call"},
  };
  for (const Case& c : cases) {
    RecordingMessageSink messages;
    CompiledProgram program;
    ASSERT_TRUE(program.Compile(c.program, messages)) << c.program;
    const PortableC rendered = GeneratePortableC(MakePortableCInput(program.Tree(), mixed.document));
    EXPECT_FALSE(rendered.ok) << c.program;
    EXPECT_EQ(rendered.refusal, c.refusal) << c.program;
    // Shown() wraps the refusal in a C comment that names it.
    EXPECT_EQ(rendered.Shown(), "/* Portable C cannot express this program: " + std::string(c.refusal) + ". */\n");
  }

  // The environment's side: a recursive function, a persistent attribute, a base
  // program of another shape, an evaluation limit the program could pass.
  Environment env = mixed.document.environment;
  // A function whose body calls itself and a persistent attribute are added to a copy of the mixed
  // environment.
  env.userFunctions.push_back({"Loop", "Number", false, "&Loop := Loop(&m) + 1;", {{"m", "Number"}}});
  env.attributes.push_back({"Kept", "Number", true, true});
  CEnvironmentDoc document;
  document.environment = env;
  RecordingMessageSink messages;
  ASSERT_TRUE(document.PrepareForRun(messages)) << (messages.messages.empty() ? "" : messages.messages[0]);
  auto refusal = [&document](const char* text) {
    RecordingMessageSink sink;
    CompiledProgram program;
    EXPECT_TRUE(program.Compile(text, sink)) << text;
    return GeneratePortableC(MakePortableCInput(program.Tree(), document)).refusal;
  };
  EXPECT_EQ(refusal("Loop(1)"), "Loop calls itself (directly or through other functions)");
  EXPECT_EQ(refusal("&Kept * 2"), "&Kept, a persistent attribute: its value depends on the cases run before");
  // With a limit of 5, 1 + 2 renders (an empty refusal), while 1 + 2 * 3 is refused with the limit
  // and the count the program may make.
  document.environment.maxEvaluations = 5;
  EXPECT_EQ(refusal("1 + 2"), "");
  EXPECT_EQ(refusal("1 + 2 * 3"),
            "the evaluation limit: the environment stops an evaluation after 5 evaluations, and this program may "
            "make 7");
  CompiledProgram other;
  // A base program with an assignment before &Result := RPB(); input.baseTree overrides the
  // document's own base, and even the branch 1 is refused for that shape.
  ASSERT_TRUE(other.Compile("&Result := 0; &Result := RPB();", messages));
  PortableCInput input = MakePortableCInput(nullptr, document);
  input.baseTree = other.Tree();
  CompiledProgram one;
  ASSERT_TRUE(one.Compile("1", messages));
  input.branch = one.Tree();
  EXPECT_EQ(GeneratePortableC(input).refusal,
            "its base program, which does more than assign RPB() to an attribute (as &Result := RPB();)");
}

}  // namespace
}  // namespace kelvor
