// Test entry for code without windows: a QCoreApplication for event loops and timers.
#include "support/runtimefolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const auto runtime = UseOwnRuntimeFolder();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
