#pragma once
// Reading and writing whole files without ever destroying what the user has: inputs are
// read with a size cap and a reason for every failure, outputs are written to a new
// file that replaces the target only once it is complete.

#include <cstddef>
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
// go to a new temporary file in the target's folder, which then replaces the target.
// A symbolic link is written through (its final target is replaced, the link stays), and
// a target that exists but is not a regular file (a directory, a FIFO, a device) is
// refused. On failure error reads "Could not write to file PATH: reason" and nothing at
// the target has changed.
bool SaveFileReplacing(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace kelvor
