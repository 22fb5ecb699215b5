#include "cli/cli_common.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "core/file_io.h"
#include "document/environment_file.h"
#include "document/environment_json.h"
#include "engine/checkpoint.h"

namespace kelvor::cli {

namespace {

bool EndsWithJson(const std::string& path) {
  if (path.size() < 5) return false;
  std::string tail = path.substr(path.size() - 5);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".json";
}

bool StartsLikeJson(std::string_view bytes) {
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '{';
}

// errno of the first failed write to standard output, when one was seen.
int outputErrno = 0;

}  // namespace

std::optional<std::string> ReadInputFile(const std::string& path) {
  std::string bytes;
  std::string reason;
  if (!ReadFileBytes(path, bytes, reason)) {
    std::cerr << "kelvor-cli: cannot read " << TerminalText(path) << ": " << reason << "\n";
    return std::nullopt;
  }
  return bytes;
}

bool LoadEnvironmentInput(const std::string& path, Environment& environment, std::string& error) {
  std::string bytes;
  std::string reason;
  if (!ReadFileBytes(path, bytes, reason)) {
    error = "cannot read " + path + ": " + reason;
    return false;
  }
  if (bytes.starts_with(kCheckpointMagic)) {
    error = path + " is a checkpoint, not an environment; continue its run with kelvor-cli run --resume " + path;
    return false;
  }
  if (EndsWithJson(path)) {
    if (EnvironmentFromJson(bytes, environment, error)) return true;
    error = path + ": " + error;
    return false;
  }
  if (ReadEnvironment(bytes, environment, error)) return true;
  if (StartsLikeJson(bytes)) {
    // A JSON twin under another name: take it as one when it reads as one.
    std::string jsonError;
    if (EnvironmentFromJson(bytes, environment, jsonError)) return true;
    error = path + " is neither a .kvx file nor a JSON twin: " + jsonError;
    return false;
  }
  error = path + ": " + error;
  return false;
}

std::string TerminalText(std::string_view latin1, bool keepLineBreaks) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\n': out += keepLineBreaks ? "\n" : "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += Latin1ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

std::optional<uint64_t> ParseWholeNumber(std::string_view text, uint64_t low, uint64_t high) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<uint64_t> ReadNumberOption(std::string_view option, const std::string& text, uint64_t low,
                                         uint64_t high, std::string_view what) {
  const auto value = ParseWholeNumber(text, low, high);
  if (!value) std::cerr << "kelvor-cli: " << option << " takes " << what << ", not '" << TerminalText(text) << "'\n";
  return value;
}

bool WriteStandardOutput(std::string_view text) {
  if (outputErrno != 0) return false;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    outputErrno = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool StandardOutputFailed() {
  if (outputErrno == 0 && std::ferror(stdout)) outputErrno = EIO;
  return outputErrno != 0;
}

int FinishOutput(int code) {
  errno = 0;
  if (std::fflush(stdout) != 0 && outputErrno == 0) outputErrno = errno != 0 ? errno : EIO;
  if (!StandardOutputFailed() && std::cout.good()) return code;
  static bool reported = false;
  if (!reported) {
    reported = true;
    std::cerr << "kelvor-cli: cannot write to standard output: " << std::strerror(outputErrno ? outputErrno : EIO)
              << "\n";
  }
  return kExitRefused;
}

void StderrMessageSink::ShowMessage(const std::string& text) {
  ++count;
  std::cerr << TerminalText(text, true) << "\n";
}

bool StderrMessageSink::AskYesNo(const std::string& text) {
  ++count;
  std::cerr << TerminalText(text, true) << " (answered No)\n";
  return false;
}

}  // namespace kelvor::cli
