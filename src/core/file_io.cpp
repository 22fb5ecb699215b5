#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kelvor {

namespace {

namespace fs = std::filesystem;

std::string TooLargeReason(size_t limit) {
  return "larger than " + std::to_string(limit >> 20) + " MiB, the most Kelvor reads from one file";
}

// Closes a descriptor it opened; standard input stays open.
class Descriptor {
 public:
  explicit Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~Descriptor() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

// Follows symbolic links from path to the file they finally name (which need not exist
// yet). Relative link texts count from the link's own folder.
bool ResolveLinks(fs::path& path, std::string& reason) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return true;  // a new file
      reason = std::strerror(errno);
      return false;
    }
    if (!S_ISLNK(info.st_mode)) return true;
    std::error_code ec;
    const fs::path link = fs::read_symlink(path, ec);
    if (ec) {
      reason = ec.message();
      return false;
    }
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  reason = std::strerror(ELOOP);
  return false;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& reason, size_t limit) {
  bytes.clear();
  const bool standardInput = path == "-";
  Descriptor fd(standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC), !standardInput);
  if (fd.get() < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  if (S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > limit) {
      reason = TooLargeReason(limit);
      return false;
    }
    bytes.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    if (bytes.size() + static_cast<size_t>(n) > limit) {
      bytes.clear();
      bytes.shrink_to_fit();
      reason = TooLargeReason(limit);
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

namespace {

// What a save must know of its target before it writes.
struct Target {
  fs::path path;       // symbolic links followed
  fs::path temporary;  // ".NAME.saving" beside it
  fs::path folder;
  bool exists = false;
  struct stat info {};
};

// Follows the links of path and checks that a save may replace what it names.
bool InspectTarget(const std::string& path, Target& target, std::string& error) {
  const auto fail = [&](const std::string& reason) {
    error = "Could not write to file " + path + ": " + reason;
    return false;
  };
  target.path = path;
  std::string reason;
  if (!ResolveLinks(target.path, reason)) return fail(reason);
  target.exists = ::lstat(target.path.c_str(), &target.info) == 0;
  if (!target.exists && errno != ENOENT) return fail(std::strerror(errno));
  // Renaming over a device or a FIFO would destroy it (and write nothing to it).
  if (target.exists && !S_ISREG(target.info.st_mode)) return fail("it exists and is not a regular file");
  // The folder may let anyone replace a file that only its owner may write; the file's
  // own permission decides.
  if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    error = path + " is not writable";
    return false;
  }
  target.folder = target.path.has_parent_path() ? target.path.parent_path() : fs::path(".");
  target.temporary = target.folder / SavingTemporaryName(target.path.filename().string());
  return true;
}

// Writes all of bytes to fd and flushes them to the disk: 0, or the errno of the step
// that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), size_t{1} << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// The new file takes the old one's permissions, and its owner and group where the
// system lets this user give them (root replacing a user's file leaves it the user's).
void TakeOverOldFile(int fd, const Target& target) {
  if (!target.exists) return;
  if (::fchown(fd, target.info.st_uid, target.info.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), target.info.st_gid) != 0) {
    // Not allowed: the new file stays this user's.
  }
  ::fchmod(fd, target.info.st_mode & 07777);
}

// Gives an unnamed file (O_TMPFILE) the name path.
bool LinkUnnamed(int fd, const fs::path& path) {
  char self[48];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
         ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// The new file a save writes: unnamed in the target's folder (where the file system
// has unnamed files), or under the target's temporary name, which must not exist yet.
enum class NewFile { kUnnamed, kTemporaryName };
Descriptor OpenNewFile(const Target& target, NewFile kind, mode_t mode) {
  if (kind == NewFile::kUnnamed) return Descriptor(::open(target.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode), true);
  return Descriptor(::open(target.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode), true);
}

}  // namespace

bool SaveFileReplacing(const std::string& path, std::string_view bytes, std::string& error) {
  Target target;
  if (!InspectTarget(path, target, error)) return false;
  const auto fail = [&](int reason) {
    error = "Could not write to file " + path + ": " + std::strerror(reason);
    return false;
  };
  const auto replace = [&] {
    if (::rename(target.temporary.c_str(), target.path.c_str()) == 0) return true;
    const int reason = errno;
    ::unlink(target.temporary.c_str());
    return fail(reason);
  };
  // Left by a save that was cut short.
  ::unlink(target.temporary.c_str());
  // An unnamed file first: a save killed while it writes then leaves nothing behind.
  {
    Descriptor fd = OpenNewFile(target, NewFile::kUnnamed, 0666);
    if (fd.get() >= 0) {
      if (const int failure = WriteAll(fd.get(), bytes)) return fail(failure);
      TakeOverOldFile(fd.get(), target);
      if (LinkUnnamed(fd.get(), target.temporary)) return replace();
    }
  }
  // The file system has no unnamed files (or no way to name one here): the temporary
  // name from the start.
  Descriptor fd = OpenNewFile(target, NewFile::kTemporaryName, 0666);
  if (fd.get() < 0) return fail(errno);
  if (const int failure = WriteAll(fd.get(), bytes)) {
    ::unlink(target.temporary.c_str());
    return fail(failure);
  }
  TakeOverOldFile(fd.get(), target);
  return replace();
}

bool CheckOutputFile(const std::string& path, std::string& error) {
  Target target;
  if (!InspectTarget(path, target, error)) return false;
  ::unlink(target.temporary.c_str());
  // Earlier versions numbered their temporaries.
  for (int n = 0; n < 100; ++n) ::unlink((target.temporary.string() + "-" + std::to_string(n)).c_str());
  // The folder must take a new file, as a save makes it: made and removed at once.
  if (OpenNewFile(target, NewFile::kUnnamed, 0600).get() >= 0) return true;
  if (OpenNewFile(target, NewFile::kTemporaryName, 0600).get() >= 0) {
    ::unlink(target.temporary.c_str());
    return true;
  }
  error = "Could not write to file " + path + ": " + std::strerror(errno);
  return false;
}

std::string SavingTemporaryName(std::string_view name) {
  // Appended rather than "." + ...: GCC 12 warns falsely (-Wrestrict) on the operator+ form.
  std::string temporary = ".";
  temporary += name;
  temporary += ".saving";
  return temporary;
}

std::optional<std::string_view> NameSavedByTemporary(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  name.remove_prefix(1);
  const size_t saving = name.rfind(".saving");
  if (saving == std::string_view::npos) return std::nullopt;
  // ".saving", or ".saving-N" of older versions.
  const std::string_view rest = name.substr(saving + 7);
  if (!rest.empty() && (rest.size() < 2 || rest[0] != '-' || rest.find_first_not_of("0123456789", 1) != std::string_view::npos))
    return std::nullopt;
  return name.substr(0, saving);
}

std::string FollowLinks(const std::string& path) {
  fs::path followed(path);
  std::string reason;
  return ResolveLinks(followed, reason) ? followed.string() : path;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace kelvor
