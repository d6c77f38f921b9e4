#include <QApplication>

#include <gtest/gtest.h>

// Widgets need a QApplication instead of the core one the other suites share.
int main(int argc, char** argv)
{
    // CTest sets the platform for the runs, but not for listing the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
