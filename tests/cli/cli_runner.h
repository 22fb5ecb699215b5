#pragma once
// Runs the real kelvor-cli binary with a given standard input and captures what it prints.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kelvor::testing {

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command line as it stands (the caller quotes).
inline CliResult RunShell(const std::string& commandLine, const std::string& input = "") {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kelvor-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "in", std::ios::binary) << input;
  const std::string command = commandLine + " < '" + (dir / "in").string() + "' > '" + (dir / "out").string() +
                              "' 2> '" + (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  CliResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadWholeFile(dir / "out");
  result.err = ReadWholeFile(dir / "err");
  std::filesystem::remove_all(dir);
  return result;
}

// args is appended to the command line as it stands (the caller quotes).
inline CliResult RunCli(const std::string& args, const std::string& input = "") {
  return RunShell(std::string("'") + KELVOR_CLI + "' " + args, input);
}

}  // namespace kelvor::testing
