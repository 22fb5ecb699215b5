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

#include "ui/shell/application.h"
#include "ui/common/page_text.h"
#include "support/decimal_comma_locale.h"

namespace kelvor::ui {
namespace {

std::string PrintF(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

TEST(NumericLocale, IsTheCLocaleOnceTheApplicationHasStarted) {
  const testing::DecimalCommaLocale comma;
  const std::string locale = comma.Name();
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
