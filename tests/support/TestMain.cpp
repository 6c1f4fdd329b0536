// One QApplication for the whole test program, headless unless told otherwise.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
  // Test discovery runs the binary without the tests' environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // Tests close their windows; that must not end the application for the tests after them.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
