#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool SaveFileReplacing(const std::string& path, std::string_view bytes, std::string& error) {
  auto fail = [&](const std::string& reason) {
    error = "Could not write to file " + path + ": " + reason;
    return false;
  };
  fs::path target(path);
  std::string reason;
  if (!ResolveLinks(target, reason)) return fail(reason);
  std::error_code ignored;
  const fs::file_status existing = fs::symlink_status(target, ignored);
  // Renaming over a device or a FIFO would destroy it (and write nothing to it).
  if (fs::exists(existing) && !fs::is_regular_file(existing)) return fail("it exists and is not a regular file");

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string base(1, '.');
  base += target.filename().string();
  base += ".saving-";
  // A fresh name that nothing else holds: "x" opens only a file that did not exist.
  fs::path temp;
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
    temp = folder / (base + std::to_string(attempt));
    file = std::fopen(temp.c_str(), "wbx");
    if (file == nullptr && errno != EEXIST) break;
  }
  if (file == nullptr) return fail(std::strerror(errno));
  // The reason is the first step's that failed: each step may set errno again.
  int failure = 0;
  auto step = [&failure](bool ok) {
    if (!ok && failure == 0) failure = errno != 0 ? errno : EIO;
  };
  errno = 0;
  step(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  step(std::fflush(file) == 0);
  step(::fsync(::fileno(file)) == 0);
  step(std::fclose(file) == 0);
  if (failure != 0) {
    fs::remove(temp, ignored);
    return fail(std::strerror(failure));
  }
  // Keep the permissions the old file had.
  if (fs::exists(existing)) fs::permissions(temp, existing.permissions(), ignored);
  std::error_code renamed;
  fs::rename(temp, target, renamed);
  if (renamed) {
    fs::remove(temp, ignored);
    return fail(renamed.message());
  }
  return true;
}

}  // namespace kelvor
