#include "cli/cli_common.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace kelvor::cli {

std::optional<std::string> ReadInputFile(const std::string& path) {
  if (path == "-") {
    std::ostringstream text;
    text << std::cin.rdbuf();
    return text.str();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "kelvor-cli: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::cerr << "kelvor-cli: cannot read " << path << "\n";
    return std::nullopt;
  }
  return bytes;
}

void StderrMessageSink::ShowMessage(const std::string& text) {
  ++count;
  std::cerr << text << "\n";
}

bool StderrMessageSink::AskYesNo(const std::string& text) {
  ++count;
  std::cerr << text << " (answered No)\n";
  return false;
}

}  // namespace kelvor::cli
