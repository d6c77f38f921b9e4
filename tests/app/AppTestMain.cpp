#include <QApplication>

#include <gtest/gtest.h>

// Widgets need a QApplication instead of the core one the other suites share.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
