// kelvor-cli eval, run as the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "cli_runner.h"

namespace {

using Outcome = kelvor::testing::CliResult;

// Runs kelvor-cli eval with source on standard input.
Outcome Eval(const std::string& source, const std::string& arguments) {
  return kelvor::testing::RunCli("eval - " + arguments, source);
}

TEST(EvalCommand, RunsAndReportsAttributesOldestFirst) {
  const Outcome o = Eval("&s := \"\"; Push(&s, 1); Push(&s, 2); Pop(&s, &t);", "--attr s:String --attr t:String");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out,
            "{\"result\":\"\",\"evaluations\":7,\"attributes\":[{\"name\":\"s\",\"type\":2,\"value\":\"1|\"},"
            "{\"name\":\"t\",\"type\":2,\"value\":\"2\"}]}\n");
}

TEST(EvalCommand, ValuesLimitAndExpressions) {
  Outcome o = Eval("While (TRUE) { &x := &x + 1; }", "--attr x:Number=0 --limit 50");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, "{\"result\":\"\",\"evaluations\":52,\"attributes\":[{\"name\":\"x\",\"type\":0,\"value\":\"9.000000\"}]}\n");
  o = Eval("&b && (&n > 1)", "--attr b:Boolean=YES --attr n:Number=2.5");
  EXPECT_EQ(o.out.rfind("{\"result\":\"TRUE\",\"evaluations\":5,", 0), 0u) << o.out;
  o = Eval("&s", "--attr \"s:String=\xc3\xa9\\\"=x\"");  // é"=x: the first = separates
  EXPECT_EQ(o.out.rfind("{\"result\":\"\xc3\xa9\\\"=x\",", 0), 0u) << o.out;
}

TEST(EvalCommand, UsageAndCompileFailures) {
  for (const char* arguments : {"--attr x", "--attr :Number", "--attr x:Integer", "--attr x:Void", "--limit -1",
                                "--limit many"})
    EXPECT_EQ(Eval("&x := 1;", arguments).exitCode, 2) << arguments;
  EXPECT_EQ(Eval("&x := 1", "").exitCode, 1);
  EXPECT_EQ(Eval("", "").exitCode, 1);
}

}  // namespace
