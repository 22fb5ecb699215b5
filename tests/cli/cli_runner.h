#pragma once
// Runs the real kelvor-cli binary with a given standard input and captures what it prints.

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The processor time process pid has used so far, in milliseconds; -1 when it is gone.
inline long CpuMilliseconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return -1;
  // utime and stime are the 12th and 13th fields after the ")" that ends the name.
  std::istringstream fields(text.substr(nameEnd + 1));
  std::string field;
  long used = 0;
  for (int i = 0; i < 13 && fields >> field; ++i)
    if (i >= 11) used += std::atol(field.c_str());
  return used * 1000 / ::sysconf(_SC_CLK_TCK);
}

// Waits until process pid has used cpu of processor time, so that it is well inside its
// work however busy the machine is; false when it ended or limit passed first.
inline bool WaitForCpu(pid_t pid, std::chrono::milliseconds cpu, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    const long used = CpuMilliseconds(pid);
    if (used < 0) return false;
    if (used >= cpu.count()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// What a stop signal did to a child: its exit code (128 + the signal when the signal
// ended it; -1 when it was still going a minute later, and was killed then), and the
// processor time it used from the signal to its exit. That time says whether it stopped
// at once: a busy or sanitized machine stretches the clock, not the work done.
struct StopResult {
  int exitCode = -1;
  bool exited = false;  // by its own exit, not ended by a signal
  long cpuAfterSignalMs = 0;
};
inline StopResult StopAndWait(pid_t pid, int signal) {
  StopResult result;
  const long before = CpuMilliseconds(pid);
  ::kill(pid, signal);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  rusage usage{};
  pid_t reaped = 0;
  while ((reaped = ::wait4(pid, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (reaped != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return result;
  }
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const long total = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
  result.cpuAfterSignalMs = total - std::max(before, 0L);
  return result;
}

// Processor time a stopped run may still use: the stop test at its next pump point, the
// end of the output, and the sanitizers' checks at exit. A run that went on with its
// work would use far more.
constexpr long kStopCpuMs = 1500;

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
