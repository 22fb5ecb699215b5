// The .kvx environment file: a flat stream of 16-bit tags, each followed by its
// payload, closed by tag 0; little-endian, no header.
#pragma once

#include <string>
#include <string_view>

#include "core/file_io.h"
#include "document/environment.h"

namespace kelvor {

// The whole environment as the bytes of a .kvx file, tags in the writer's fixed order.
std::string WriteEnvironment(const Environment& environment);

// Reads a .kvx stream into out. On failure returns false with a one-line reason in
// error and leaves out untouched: the file is read into a fresh Environment that
// replaces out only when the whole stream was read.
bool ReadEnvironment(std::string_view bytes, Environment& out, std::string& error);

// Loads a .kvx file from disk (see ReadEnvironment).
bool LoadEnvironmentFile(const std::string& path, Environment& out, std::string& error);

// Saves to path without ever destroying the previous file (SaveFileReplacing): symbolic
// links are written through, targets that are not regular files are refused, and on
// failure the old file is left as it was and error says why.
bool SaveEnvironmentFile(const std::string& path, const Environment& environment,
                         std::string& error);


}  // namespace kelvor
