// Qt sets the C locale from the environment when the application object is made; the
// workbench puts LC_NUMERIC back to "C" so that "%f" and the number reader keep their
// meaning under a decimal-comma locale.
#include <gtest/gtest.h>

#include <QString>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/application.h"
#include "ui/page_text.h"

namespace kelvor::ui {
namespace {

namespace fs = std::filesystem;

// A locale with a decimal comma: installed, or compiled into a private folder when the
// system has the locale sources. Empty when neither works.
// Removed at the end of the test.
struct PrivateLocales {
  ~PrivateLocales() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

std::string DecimalCommaLocale(PrivateLocales& made) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      std::setlocale(LC_NUMERIC, "C");
      return name;
    }
  }
  const fs::path dir = fs::temp_directory_path() / ("kelvor-locale-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  made.dir = dir;
  const std::string command = "localedef -i de_DE -f UTF-8 \"" + (dir / "de_DE.UTF-8").string() + "\" >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 && !fs::exists(dir / "de_DE.UTF-8")) return {};
  ::setenv("LOCPATH", dir.c_str(), 1);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) return {};
  std::setlocale(LC_NUMERIC, "C");
  return "de_DE.UTF-8";
}

std::string PrintF(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

TEST(NumericLocale, IsTheCLocaleOnceTheApplicationHasStarted) {
  PrivateLocales made;
  const std::string locale = DecimalCommaLocale(made);
  if (locale.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  // The locale really changes "%f"; that is what the start-up must undo.
  std::setlocale(LC_NUMERIC, locale.c_str());
  ASSERT_EQ(PrintF(1.5), "1,500000");
  std::setlocale(LC_NUMERIC, "C");

  ::setenv("LC_ALL", locale.c_str(), 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "ui_locale_tests";
  char* argv[] = {name, nullptr};
  const auto application = CreateApplication(argc, argv);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STRNE(std::setlocale(LC_CTYPE, nullptr), "C");  // the rest of the locale is the user's
  EXPECT_EQ(PrintF(1.5), "1.500000");
  EXPECT_EQ(FormatDouble(1.5), QStringLiteral("1.500000"));
  EXPECT_EQ(ReadLeadingDouble(QStringLiteral("2.25")), 2.25);
  EXPECT_EQ(std::atof("2.25"), 2.25);
}

}  // namespace
}  // namespace kelvor::ui
