#pragma once
// A locale whose numbers have a decimal comma, for tests that the number rules ignore
// the process locale: an installed one, or one compiled into a private folder when the
// system has the locale sources (the folder goes when the object does). Name() is empty
// when neither can be had; tests then skip.

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kelvor::testing {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr) {
        std::setlocale(LC_NUMERIC, "C");
        name_ = name;
        return;
      }
    }
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() / ("kelvor-locale-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const std::string command =
        "localedef -i de_DE -f UTF-8 \"" + (dir_ / "de_DE.UTF-8").string() + "\" >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && !fs::exists(dir_ / "de_DE.UTF-8")) return;
    ::setenv("LOCPATH", dir_.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) return;
    std::setlocale(LC_NUMERIC, "C");
    name_ = "de_DE.UTF-8";
  }
  ~DecimalCommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  const std::string& Name() const { return name_; }
  // Makes it the process's LC_NUMERIC until the object goes.
  bool Use() const { return !name_.empty() && std::setlocale(LC_NUMERIC, name_.c_str()) != nullptr; }

 private:
  std::string name_;
  std::filesystem::path dir_;
};

}  // namespace kelvor::testing
