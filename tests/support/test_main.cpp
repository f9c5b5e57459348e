// The main of every Qt-based test program: no display needed.
#include <QApplication>

#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Test discovery runs the programs during the build, outside the test
    // environment, so the platform is chosen here.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
