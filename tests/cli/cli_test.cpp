#include <gtest/gtest.h>
#include <unistd.h>

#include "cli_runner.h"

namespace kelvor {
namespace {

using testing::RunCli;

TEST(CliTree, PrintsTheTreeAsJson) {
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
  EXPECT_EQ(result.out,
            "{\"code\":23,\"text\":\"If\",\"children\":[{\"code\":12,\"text\":\"1\",\"children\":[]},"
            "{\"code\":14,\"text\":\"RPB\",\"children\":[]},{\"code\":35,\"text\":\"No-op\",\"children\":[]}]}\n");
}

TEST(CliTree, TextsAreLatin1InJson) {
  const auto result = RunCli("tree -", "\"caf\xE9\"");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "{\"code\":13,\"text\":\"caf\xC3\xA9\",\"children\":[]}\n");
}

TEST(CliTree, CompileFailures) {
  struct Case {
    const char* input;
    const char* err;
  };
  for (const Case& c : {Case{"sin &x\n", "Error in compile: Expected '(' after unary Math function\n"},
                        Case{"&Raw;", "kelvor-cli: the text does not compile\n"},
                        Case{"", "kelvor-cli: the text does not compile\n"}}) {
    const auto result = RunCli("tree -", c.input);
    EXPECT_EQ(result.exitCode, 1) << c.input;
    EXPECT_EQ(result.out, "") << c.input;
    EXPECT_EQ(result.err, c.err) << c.input;
  }
}

TEST(CliTree, ReadsAFile) {
  const std::string path = ::testing::TempDir() + "kelvor-tree-" + std::to_string(::getpid()) + ".txt";
  std::ofstream(path) << "&Raw";
  const auto result = RunCli("tree '" + path + "'");
  std::remove(path.c_str());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "{\"code\":21,\"text\":\"Raw\",\"children\":[]}\n");
}

TEST(CliUsage, ErrorsExitWithTwo) {
  struct Case {
    const char* args;
    int exitCode;
  };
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

}  // namespace
}  // namespace kelvor
