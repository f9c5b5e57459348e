// The main of every Qt-based test program: no display needed. Features and
// runner programs build this file with ORBVANE_TEST_WIDGETS for a
// QApplication; the others (core, channel, l10n, tools) run on a
// QCoreApplication, which proves that they need no widgets.
#ifdef ORBVANE_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Test discovery runs the programs during the build, outside the test
    // environment, so the platform is chosen here.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TestApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
