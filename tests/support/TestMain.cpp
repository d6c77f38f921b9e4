#include <QCoreApplication>

#include <gtest/gtest.h>

// Agents and sockets report through the event loop, so every test binary has one.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
