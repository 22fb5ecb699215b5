// The .kvx environment file: a flat stream of 16-bit tags, each followed by its
// payload, closed by tag 0; little-endian, no header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/file_io.h"
#include "document/environment.h"

namespace kelvor {

// The whole environment as the bytes of a .kvx file, tags in the writer's fixed order.
std::string WriteEnvironment(const Environment& environment);

// The fewest bytes a fitness case takes in a .kvx file: seven empty texts and seven
// type codes.
inline constexpr size_t kMinTargetRowFileBytes = 7 * 1 + 7 * 2;

// The size of the .kvx file WriteEnvironment makes, without making it.
size_t EnvironmentFileSize(const Environment& environment);

// Both forms of every environment Kelvor takes fit within kMaxInputFileBytes, so that
// `export` and `import` always give each other back and every file Kelvor writes of it
// can be read again: a .kvx file whose texts would grow past the cap in JSON (control
// characters take six bytes there), or a JSON twin whose fitness cases would grow past
// it in the .kvx form, is refused. False, with the reason ("its JSON twin would be
// larger than 64 MiB, ..."), when one form would not fit. (Tests give a smaller limit,
// in whole MiB.)
bool CheckEnvironmentFileSizes(const Environment& environment, std::string& error,
                               size_t limit = kMaxInputFileBytes);

// Reads a .kvx stream into out. On failure returns false with a one-line reason in
// error and leaves out untouched: the file is read into a fresh Environment that
// replaces out only when the whole stream was read (and its forms fit, as
// CheckEnvironmentFileSizes asks).
bool ReadEnvironment(std::string_view bytes, Environment& out, std::string& error);

// Loads a .kvx file from disk (see ReadEnvironment).
bool LoadEnvironmentFile(const std::string& path, Environment& out, std::string& error);

// Saves to path without ever destroying the previous file (SaveFileReplacing): symbolic
// links are written through, targets that are not regular files or not writable are
// refused, and so is an environment one of whose forms would not fit (see
// CheckEnvironmentFileSizes); on failure the old file is left as it was and error says why.
bool SaveEnvironmentFile(const std::string& path, const Environment& environment,
                         std::string& error);


}  // namespace kelvor
