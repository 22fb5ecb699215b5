#include "core/file_io.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kelvor {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kelvor-file-io-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path Write(const std::string& name, const std::string& content) {
    std::ofstream(folder_ / name, std::ios::binary) << content;
    return folder_ / name;
  }
  fs::path folder_;
};

TEST_F(FileIo, ReadsWholeFilesAndSaysWhyNot) {
  std::string bytes;
  std::string reason;
  const std::string content("a\0b", 3);
  ASSERT_TRUE(ReadFileBytes(Write("a", content).string(), bytes, reason)) << reason;
  EXPECT_EQ(bytes, content);

  EXPECT_FALSE(ReadFileBytes(folder_.string(), bytes, reason));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_FALSE(ReadFileBytes((folder_ / "absent").string(), bytes, reason));
  EXPECT_EQ(reason, "No such file or directory");

  // The cap holds for files whose size is known and for endless streams alike.
  EXPECT_FALSE(ReadFileBytes(Write("big", std::string(5000, 'x')).string(), bytes, reason, 4096));
  EXPECT_NE(reason.find("the most Kelvor reads from one file"), std::string::npos) << reason;
  EXPECT_FALSE(ReadFileBytes("/dev/zero", bytes, reason, size_t{1} << 20));
  EXPECT_NE(reason.find("larger than 1 MiB"), std::string::npos) << reason;
  EXPECT_TRUE(bytes.empty());
}

TEST_F(FileIo, SavesThroughSymbolicLinks) {
  const fs::path real = Write("real.kvx", "old");
  fs::create_directories(folder_ / "links");
  // A relative link counts from its own folder.
  fs::create_symlink("../real.kvx", folder_ / "links" / "relative");
  fs::create_symlink(folder_ / "links" / "relative", folder_ / "chained");
  std::string error;
  for (const fs::path& link : {folder_ / "links" / "relative", folder_ / "chained"}) {
    ASSERT_TRUE(SaveFileReplacing(link.string(), "new " + link.filename().string(), error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(real), "new " + link.filename().string());
  }
  // A link to a file that does not exist yet creates that file.
  fs::create_symlink("later.kvx", folder_ / "dangling");
  ASSERT_TRUE(SaveFileReplacing((folder_ / "dangling").string(), "made", error)) << error;
  EXPECT_TRUE(fs::is_symlink(folder_ / "dangling"));
  EXPECT_EQ(Slurp(folder_ / "later.kvx"), "made");
  // A loop of links is an error, not a hang.
  fs::create_symlink("loop-b", folder_ / "loop-a");
  fs::create_symlink("loop-a", folder_ / "loop-b");
  EXPECT_FALSE(SaveFileReplacing((folder_ / "loop-a").string(), "x", error));
  EXPECT_TRUE(fs::is_symlink(folder_ / "loop-a"));
}

TEST_F(FileIo, RefusesTargetsThatAreNotRegularFiles) {
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("fifo", folder_ / "to-fifo");
  const fs::path device = "/dev/null";
  std::string error;
  for (const fs::path& target : {fifo, folder_ / "to-fifo", device, folder_}) {
    EXPECT_FALSE(SaveFileReplacing(target.string(), "bytes", error)) << target;
    EXPECT_EQ(error, "Could not write to file " + target.string() + ": it exists and is not a regular file");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file(device));
  // Nothing was left behind in the folder but what the test made.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(FileIo, AFailedWriteSaysWhyAndKeepsTheOldFile) {
  // A file size limit makes the write itself fail; the reason must be that step's.
  const fs::path path = Write("limited", "old content");
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    const bool saved = SaveFileReplacing(path.string(), std::string(100000, 'x'), error);
    ::_exit(!saved && error == "Could not write to file " + path.string() + ": File too large" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Slurp(path), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(FileIo, KeepsThePermissionsOfTheOldFile) {
  const fs::path path = Write("mode", "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string error;
  ASSERT_TRUE(SaveFileReplacing(path.string(), "new", error)) << error;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Slurp(path), "new");
}


// A file the user may not write is not replaced, even in a folder that would let it be:
// the file's own permission decides, as for root-owned read-only files in a folder
// anyone may write. Root passes every such check, so as root the save is made by a child
// that has become nobody.
TEST_F(FileIo, RefusesFilesTheUserMayNotWrite) {
  const fs::path path = Write("read-only", "old");
  fs::permissions(folder_, fs::perms::all);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const bool root = ::geteuid() == 0;
  const pid_t child = ::fork();
  if (child == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    std::string error;
    const bool saved = SaveFileReplacing(path.string(), "new", error);
    ::_exit(saved ? 1 : error == path.string() + " is not writable" ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: another error, 3: could not become nobody";
  EXPECT_EQ(Slurp(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(FileIo, KeepsTheOwnerOfAFileRootReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const fs::path path = Write("theirs", "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  std::string error;
  ASSERT_TRUE(SaveFileReplacing(path.string(), "new", error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(Slurp(path), "new");
}

// A save killed while it writes (here by the file size limit's signal) leaves the old
// file whole and, where the file system has unnamed files, nothing beside it; what a
// killed save leaves otherwise, the next save of the same file removes.
TEST_F(FileIo, ASaveKilledMidwayLeavesNoDebrisBehind) {
  const fs::path path = Write("target", "old content");
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
    std::string error;
    SaveFileReplacing(path.string(), std::string(100000, 'x'), error);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save was not cut short";
  EXPECT_EQ(Slurp(path), "old content");
  const int unnamed = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed >= 0) {
    ::close(unnamed);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  }
  // Earlier versions left numbered temporaries; they go too.
  Write(".target.saving-0", "debris");
  Write(".target.saving-16", "debris");
  std::string error;
  ASSERT_TRUE(CheckOutputFile(path.string(), error)) << error;
  ASSERT_TRUE(SaveFileReplacing(path.string(), "new", error)) << error;
  EXPECT_EQ(Slurp(path), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// What a command writes only at its end is checked before it starts.
TEST_F(FileIo, ChecksAnOutputBeforeTheWorkStarts) {
  std::string error;
  EXPECT_TRUE(CheckOutputFile((folder_ / "new").string(), error)) << error;
  EXPECT_TRUE(CheckOutputFile(Write("old", "x").string(), error)) << error;
  const std::string missing = (folder_ / "absent" / "file").string();
  EXPECT_FALSE(CheckOutputFile(missing, error));
  EXPECT_EQ(error, "Could not write to file " + missing + ": No such file or directory");
  EXPECT_FALSE(CheckOutputFile(folder_.string(), error));
  EXPECT_EQ(error, "Could not write to file " + folder_.string() + ": it exists and is not a regular file");
  EXPECT_FALSE(CheckOutputFile("/dev/null", error));
  // Nothing was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  EXPECT_TRUE(SameFile(folder_ / "old", (folder_ / "." / "old").string()));
}

// The temporary a save writes beside its target, and the target a temporary belongs to.
TEST(TemporaryNames, NameTheFileTheyAreSaving) {
  EXPECT_EQ(SavingTemporaryName("seed-3.run.json"), ".seed-3.run.json.saving");
  EXPECT_EQ(NameSavedByTemporary(SavingTemporaryName("seed-3.run.json")), "seed-3.run.json");
  EXPECT_EQ(NameSavedByTemporary(".a.saving-12"), "a");            // as older versions named them
  EXPECT_EQ(NameSavedByTemporary(".a.saving.saving"), "a.saving");  // a save of a file named so
  for (const char* other : {"a.saving", ".a.saving-", ".a.saving-1x", ".a.savings", ".a", ""})
    EXPECT_FALSE(NameSavedByTemporary(other).has_value()) << other;
}

}  // namespace
}  // namespace kelvor
