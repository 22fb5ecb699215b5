#pragma once
// The setting of the tests of kelvor-cli under hostile conditions: a folder of the
// test's own with the small environment in it, and a child kelvor-cli to signal.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_runner.h"

namespace kelvor::testing::hostile {

namespace fs = std::filesystem;
using kelvor::testing::CliResult;
using kelvor::testing::ReadWholeFile;
using kelvor::testing::RunOnTerminal;
using kelvor::testing::StartCli;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A child kelvor-cli with its output in files, for tests that signal it.
class Child {
 public:
  Child(const std::vector<std::string>& args, const fs::path& out, const fs::path& err)
      : pid_(StartCli(args, [&] {
          std::freopen(out.c_str(), "w", stdout);
          std::freopen(err.c_str(), "w", stderr);
        })) {}
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // See kelvor::testing::StopAndWait.
  kelvor::testing::StopResult Stop(int signal) {
    reaped_ = true;
    return kelvor::testing::StopAndWait(pid_, signal);
  }
  bool WaitForCpu(std::chrono::milliseconds cpu, std::chrono::seconds limit) {
    return kelvor::testing::WaitForCpu(pid_, cpu, limit);
  }
  // Waits up to limit for the exit; the exit code, or -1 when it did not end in time
  // (then it is killed).
  int Wait(std::chrono::milliseconds limit, rusage* usage = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage ignored{};
    while (::wait4(pid_, &status, WNOHANG, usage ? usage : &ignored) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

class HostileConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kelvor-hostile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    base_ = ReadWholeFile(fs::path(KELVOR_TEST_DATA_DIR) / "small-quadratic.json");
    kvx_ = (folder_ / "small.kvx").string();
    ASSERT_EQ(Run("import " + std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json " + kvx_).exitCode, 0);
  }
  void TearDown() override { fs::remove_all(folder_); }

  CliResult Run(const std::string& args) { return kelvor::testing::RunCli(args); }
  // The small test environment with some fields replaced, as a JSON twin.
  std::string Variant(const std::string& name, const std::string& fields) {
    nlohmann::json json = nlohmann::json::parse(base_);
    json.update(nlohmann::json::parse("{" + fields + "}"));
    const fs::path path = folder_ / (name + ".json");
    std::ofstream(path, std::ios::binary) << json.dump(2);
    return path.string();
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // Runs a shell command line that starts with kelvor-cli's arguments and sets up its
  // own standard output; standard error is captured.
  CliResult Shell(const std::string& tail) {
    std::string command = "'";
    command += KELVOR_CLI;
    command += "' " + tail + " 2>'" + Path("shell-err") + "'";
    const int status = std::system(command.c_str());
    CliResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadWholeFile(folder_ / "shell-err");
    return result;
  }

  // Runs kelvor-cli with args (not through a shell), its output into files; as nobody
  // when the test runs as root, who may write any file.
  CliResult RunUnprivileged(const std::vector<std::string>& args) {
    const fs::path out = folder_ / "unprivileged-out";
    const fs::path err = folder_ / "unprivileged-err";
    const pid_t pid = StartCli(args, [&] {
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
    });
    int status = 0;
    ::waitpid(pid, &status, 0);
    CliResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadWholeFile(out);
    result.err = ReadWholeFile(err);
    return result;
  }
  // The names in the test's folder that start with a dot: temporaries of saves.
  std::vector<std::string> HiddenFiles(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
  std::string base_;
  std::string kvx_;
};

}  // namespace kelvor::testing::hostile
