// GUI tests run on Qt's offscreen platform: no display is needed.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "ui/shell/application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no application (and no platform).
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  auto application = kelvor::ui::CreateApplication(argc, argv);
  return RUN_ALL_TESTS();
}
