// kelvor-cli eval, run as the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// exitCode stays -1 when the child did not exit normally.
struct Outcome {
  int exitCode = -1;
  std::string out;
};

// Runs kelvor-cli eval with source on standard input; standard error is dropped.
Outcome Eval(const std::string& source, const std::string& arguments) {
  // One file per test process: ctest runs the tests of this file side by side.
  const std::string path = testing::TempDir() + "/eval_source_" + std::to_string(getpid()) + ".txt";
  // Binary mode sends the source bytes to the child's standard input unchanged.
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(source.data(), 1, source.size(), file);
  std::fclose(file);
  // "eval -" reads the source from standard input, redirected from the file. The arguments go into
  // the shell line unquoted, so a test quotes any value the shell would split.
  const std::string command = std::string(KELVOR_CLI) + " eval - " + arguments + " < " + path + " 2>/dev/null";
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
  const int status = pclose(pipe);
  // pclose returns a wait status; a child ended by a signal is reported as -1.
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(EvalCommand, RunsAndReportsAttributesOldestFirst) {
  const Outcome o = Eval("&s := \"\"; Push(&s, 1); Push(&s, 2); Pop(&s, &t);", "--attr s:String --attr t:String");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out,
            "{\"result\":\"\",\"evaluations\":7,\"attributes\":[{\"name\":\"s\",\"type\":2,\"value\":\"1|\"},"
            "{\"name\":\"t\",\"type\":2,\"value\":\"2\"}]}\n");
}

TEST(EvalCommand, ValuesLimitAndExpressions) {
  // --limit 50 stops the endless loop; stopping at the limit still exits 0.
  Outcome o = Eval("While (TRUE) { &x := &x + 1; }", "--attr x:Number=0 --limit 50");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, "{\"result\":\"\",\"evaluations\":52,\"attributes\":[{\"name\":\"x\",\"type\":0,\"value\":\"9.000000\"}]}\n");
  o = Eval("&b && (&n > 1)", "--attr b:Boolean=YES --attr n:Number=2.5");
  EXPECT_EQ(o.out.rfind("{\"result\":\"TRUE\",\"evaluations\":5,", 0), 0u) << o.out;
  // The shell strips the outer quotes. The first '=' splits "s:String" from the value, so the
  // attribute holds é"=x, and the JSON output escapes the quote.
  o = Eval("&s", "--attr \"s:String=\xc3\xa9\\\"=x\"");  // é"=x: the first = separates
  EXPECT_EQ(o.out.rfind("{\"result\":\"\xc3\xa9\\\"=x\",", 0), 0u) << o.out;
}

TEST(EvalCommand, UsageAndCompileFailures) {
  // Malformed --attr or --limit values are usage errors, exit 2, even though the source compiles.
  for (const char* arguments : {"--attr x", "--attr :Number", "--attr x:Integer", "--attr x:Void", "--limit -1",
                                "--limit many"})
    EXPECT_EQ(Eval("&x := 1;", arguments).exitCode, 2) << arguments;
  // A missing ';' and an empty source both fail to compile, exit 1.
  EXPECT_EQ(Eval("&x := 1", "").exitCode, 1);
  EXPECT_EQ(Eval("", "").exitCode, 1);
}

}  // namespace
