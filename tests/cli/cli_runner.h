#pragma once
// Runs the real kelvor-cli binary with a given standard input and captures what it prints.

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Starts kelvor-cli with args (not through a shell) in a child process; in the child,
// prepare runs first (to redirect its output, say). Returns the child's pid.
template <typename Prepare>
pid_t StartCli(const std::vector<std::string>& args, Prepare prepare) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    prepare();
    std::vector<char*> argv{const_cast<char*>(KELVOR_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(KELVOR_CLI, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits until process pid has used cpu of processor time, so that it is well inside its
// work however busy the machine is; false when it ended or limit passed first.
inline bool WaitForCpu(pid_t pid, std::chrono::milliseconds cpu, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return false;
    // utime and stime are the 12th and 13th fields after the ")" that ends the name.
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    long used = 0;
    for (int i = 0; i < 13 && fields >> field; ++i)
      if (i >= 11) used += std::atol(field.c_str());
    if (used * 1000 / ticks >= cpu.count()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Runs kelvor-cli on a pseudo-terminal and returns all it wrote there.
inline std::string RunOnTerminal(const std::vector<std::string>& args) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(KELVOR_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(KELVOR_CLI, argv.data());
    ::_exit(127);
  }
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(master);
  ::waitpid(pid, nullptr, 0);
  return out;
}

}  // namespace kelvor::testing
