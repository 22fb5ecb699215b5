/*
 * Runs the real kelvor-cli binary through RunCli, mostly with the program text on standard input
 * and "-" as the file, and compares the exit code and output exactly. The tree tests cover the
 * JSON form of compiled text and how compile failures are reported: a message, then the place, the
 * source line and a caret. The usage tests check that bad command lines exit 2 and that help exits
 * 0. Each RunCli call makes and removes its own temporary folder, so the tests share no state.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli_runner.h"

namespace kelvor {
namespace {

using testing::RunCli;

TEST(CliTree, PrintsTheTreeAsJson) {
  // Two statements become one Assign whose third child is the second Assign, so a sequence is
  // chained through the last child rather than listed side by side.
  const auto result = RunCli("tree -", "&x := 1; &y := 2;\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "{\"code\":26,\"text\":\"Assign\",\"children\":[{\"code\":21,\"text\":\"x\",\"children\":[]},"
            "{\"code\":11,\"text\":\"1\",\"children\":[]},{\"code\":26,\"text\":\"Assign\",\"children\":["
            "{\"code\":21,\"text\":\"y\",\"children\":[]},{\"code\":11,\"text\":\"2\",\"children\":[]}]}]}\n");
}

TEST(CliTree, IfKeepsItsNoOpSlot) {
  const auto result = RunCli("tree -", "If (TRUE) { RPB(); }");
  EXPECT_EQ(result.exitCode, 0);
  // The If keeps three children: the condition (TRUE appears with code 12 and text "1"), the body,
  // and a No-op in the else slot although no else was written.
  EXPECT_EQ(result.out,
            "{\"code\":23,\"text\":\"If\",\"children\":[{\"code\":12,\"text\":\"1\",\"children\":[]},"
            "{\"code\":14,\"text\":\"RPB\",\"children\":[]},{\"code\":35,\"text\":\"No-op\",\"children\":[]}]}\n");
}

TEST(CliTree, TextsAreLatin1InJson) {
  // The input byte 0xE9 is a single Latin-1 character; the JSON carries it as the two UTF-8 bytes
  // C3 A9.
  const auto result = RunCli("tree -", "\"caf\xE9\"");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "{\"code\":13,\"text\":\"caf\xC3\xA9\",\"children\":[]}\n");
}

TEST(CliTree, CompileFailures) {
  struct Case {
    const char* input;
    const char* err;
  };
  // Only the first case has a message of the language's own; for the other two, empty input
  // included, the CLI's own line comes first.
  for (const Case& c : {Case{"sin &x\n", "Error in compile: Expected '(' after unary Math function\n"},
                        Case{"&Raw;", "kelvor-cli: the text does not compile\n"},
                        Case{"", "kelvor-cli: the text does not compile\n"}}) {
    const auto result = RunCli("tree -", c.input);
    EXPECT_EQ(result.exitCode, 1) << c.input;
    EXPECT_EQ(result.out, "") << c.input;
    // The first line is the message; detail lines follow.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.err) << c.input;
  }
}

// The language's message (or the CLI's own line when it has none) comes first; the
// detail lines, each beginning with two spaces, follow: the place, the source line as
// written and a caret under the column.
TEST(CliTree, CompileFailuresPointAtTheirPlace) {
  struct Case {
    std::string input;
    std::string err;
  };
  // Columns count source characters, with a tab as one. The shown line expands a tab to the next
  // stop of eight, escapes byte 0 as \x00 and writes Latin-1 as UTF-8, and the caret lands under
  // the first shown character. For a missing end, the place is just after the last non-empty line:
  // "  &y := 1;" is 10 characters long, so column 11.
  const Case cases[] = {
      {"&x := .5;",
       "Error in compile: Invalid Expression in Assign statement\n"
       "  at line 1, column 7: unexpected character '.'\n"
       "  &x := .5;\n"
       "        ^\n"},
      {"1.2.3",
       "Error in compile: Expected '(' after function 1.2\n"
       "  at line 1, column 4: unexpected character '.'\n"
       "  1.2.3\n"
       "     ^\n"},
      {"#x",
       "kelvor-cli: the text does not compile\n"
       "  at line 1, column 1: unexpected character '#'\n"
       "  #x\n"
       "  ^\n"},
      {"&x := 1; &y\xE9 := 2;",
       "kelvor-cli: the text does not compile\n"
       "  at line 1, column 12: unexpected character (code 233)\n"
       "  &x := 1; &y\xC3\xA9 := 2;\n"
       "             ^\n"},
      {std::string("&x\0 := 1;", 9),
       "kelvor-cli: the text does not compile\n"
       "  at line 1, column 3: unexpected character (code 0)\n"
       "  &x\\x00 := 1;\n"
       "    ^\n"},
      // Tabs are shown as spaces to the next stop of eight, so the caret stays under them.
      {"&x := 1;\r\n\t&y := 2 # 3;\r\n",
       "Error in compile: Expected ';'\n"
       "  at line 2, column 10: unexpected character '#'\n"
       "          &y := 2 # 3;\n"
       "                  ^\n"},
      {"If (&x > 1) {\n  While (&i < 3) {\n    &i := &i + ;\n  }\n}",
       "Error in compile: Invalid numeric expression after +/- token\n"
       "  at line 3, column 16: unexpected token ';'\n"
       "      &i := &i + ;\n"
       "                 ^\n"},
      {"&s := \"a  b\"; &t := ;",
       "Error in compile: Invalid Expression in Assign statement\n"
       "  at line 1, column 21: unexpected token ';'\n"
       "  &s := \"a  b\"; &t := ;\n"
       "                      ^\n"},
      {"If (&x > 1) {\n  &y := 1;\n\n",
       "Error in compile: Expected '}'\n"
       "  at line 2, column 11: unexpected end of the text\n"
       "    &y := 1;\n"
       "            ^\n"},
      {" \r\n", "kelvor-cli: the text does not compile\n  at line 1, column 1: the text is empty\n"},
  };
  // The whole of standard error is compared, so the message, the place, the source line and the
  // caret must all match to the space.
  for (const Case& c : cases) {
    const auto result = RunCli("tree -", c.input);
    EXPECT_EQ(result.exitCode, 1) << c.input;
    EXPECT_EQ(result.out, "") << c.input;
    EXPECT_EQ(result.err, c.err) << c.input;
  }
  // A long line is shown around the column.
  const auto result = RunCli("tree -", "&x := " + std::string(300, '1') + " # 2;");
  // "&x := " is 6 characters and the digits take 300 more, so the space is column 307 and '#' is
  // column 308; the "..." right after the place line shows that the start of the line is cut.
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "Error in compile: Expected ';'");
  EXPECT_NE(result.err.find("  at line 1, column 308: unexpected character '#'\n  ..."), std::string::npos) << result.err;
  // The caret's offset within its own line must point at '#' in the shown line above it, even
  // after that line has been cut.
  const size_t caret = result.err.rfind('^');
  const size_t lineStart = result.err.rfind('\n', caret) + 1;
  // lineStart - 2 steps back over the newline that ends the shown line, so this rfind finds the
  // newline before the shown line.
  const size_t shownStart = result.err.rfind('\n', lineStart - 2) + 1;
  EXPECT_EQ(result.err[shownStart + (caret - lineStart)], '#') << result.err;
}

TEST(CliTree, ReadsAFile) {
  // The pid in the name keeps concurrent test processes from writing the same file.
  const std::string path = ::testing::TempDir() + "kelvor-tree-" + std::to_string(::getpid()) + ".txt";
  std::ofstream(path) << "&Raw";
  // The path is quoted here because RunCli passes its arguments to the shell as they stand.
  const auto result = RunCli("tree '" + path + "'");
  // The file is removed before the checks, so it is gone whatever they find.
  std::remove(path.c_str());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "{\"code\":21,\"text\":\"Raw\",\"children\":[]}\n");
}

TEST(CliUsage, ErrorsExitWithTwo) {
  struct Case {
    const char* args;
    int exitCode;
  };
  // The failures are a missing file, no file, no command, an unknown command and an extra
  // argument; "--help" alone exits 0.
  for (const Case& c : {Case{"tree /nonexistent/kelvor.txt", 2}, Case{"tree", 2}, Case{"", 2},
                        Case{"no-such-command", 2}, Case{"tree a b", 2}, Case{"--help", 0}}) {
    const auto result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args;
    if (c.exitCode == 2) {
      EXPECT_NE(result.err, "") << c.args;
    }
  }
  const auto help = RunCli("--help");
  for (const char* command : {"tree", "eval", "export", "import", "check", "run", "random"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
}

TEST(CliUsage, EachCommandAnswersAsWithEveryCommandSetUp) {
  // Only the command named first has its options set up; its help, its sub-commands and
  // a second command name on the line are answered as before.
  struct Case {
    const char* args;
    int exitCode;
    const char* expected;  // in the output (exit 0) or the error (exit 2)
  };
  // random's help lists --doubles, and "run" after a complete random command line is refused as an
  // extra argument rather than taken as a second command.
  for (const Case& c : {Case{"random --help", 0, "--doubles"}, Case{"cases export --help", 0, "environment"},
                        Case{"cases --help", 0, "import"},
                        Case{"random --seed 1 --count 1 run", 2, "The following argument was not expected: run"},
                        Case{"check", 2, "files is required"}}) {
    const auto result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args;
    EXPECT_NE((c.exitCode == 0 ? result.out : result.err).find(c.expected), std::string::npos)
        << c.args << ": " << result.out << result.err;
  }
  // run's help lacks random's --doubles, so each command's help shows only its own options.
  EXPECT_EQ(RunCli("run --help").out.find("--doubles"), std::string::npos);
}

}  // namespace
}  // namespace kelvor
