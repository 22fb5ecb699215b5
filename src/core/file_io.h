#pragma once
// Reading and writing whole files without ever destroying what the user has: inputs are
// read with a size cap and a reason for every failure, outputs are written to a new
// file that replaces the target only once it is complete, and only where the user may
// write the target.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvor {

// No single input file (an environment, a program text, a JSON twin) is read beyond
// this: 64 MiB is far more than any environment holds, and it keeps /dev/zero or a
// runaway file from exhausting memory.
inline constexpr size_t kMaxInputFileBytes = size_t{64} << 20;

// Reads the whole file at path ("-" reads standard input) into bytes. On failure
// returns false and sets reason to the system's reason ("Is a directory", "No such
// file or directory") or to the size cap's message; bytes is then unspecified.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& reason,
                   size_t limit = kMaxInputFileBytes);

// Writes bytes to path so that a failure never destroys the previous content: the bytes
// go to a new file in the target's folder (unnamed where the file system allows it,
// otherwise ".NAME.saving" beside the target, the one temporary name of that target,
// which a save cut short may leave and the next save removes), which then replaces the
// target. A symbolic link is written through (its final target is replaced, the link
// stays); a target that exists but is not a regular file (a directory, a FIFO, a device)
// is refused, and so is one the user may not write ("PATH is not writable"), even where
// the folder would let it be replaced. The replacement keeps the old file's permissions
// (and, where the system allows, its owner and group). On failure error reads "Could
// not write to file PATH: reason" (or "PATH is not writable") and nothing at the target
// has changed.
bool SaveFileReplacing(const std::string& path, std::string_view bytes, std::string& error);

// Whether SaveFileReplacing could write path now, by the checks it makes before writing
// and by whether its folder takes a new file: for outputs a command writes only after
// long work, so that it refuses them before it starts. It also removes temporaries that
// earlier saves of path left behind (".NAME.saving", and ".NAME.saving-N" of older
// versions). On failure error reads as SaveFileReplacing's.
bool CheckOutputFile(const std::string& path, std::string& error);

// The temporary name a save of the file named name writes first, beside it
// (".NAME.saving").
std::string SavingTemporaryName(std::string_view name);
// The name of the file a temporary named name was saving (NAME of ".NAME.saving", or of
// ".NAME.saving-N" of older versions); nothing when name is no such temporary.
std::optional<std::string_view> NameSavedByTemporary(std::string_view name);

// The file path names once its symbolic links are followed (which need not exist):
// the file a save of path replaces. Path itself when its links cannot be followed.
std::string FollowLinks(const std::string& path);

// Whether two paths name the same file (the same device and inode, so that links and
// different spellings of one path are caught); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace kelvor
