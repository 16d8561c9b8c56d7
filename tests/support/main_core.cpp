#include "ExpectedQtWarnings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// For tests that need Qt's event loop or its application object, and nothing
// more than Qt Core.
int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    ExpectedQtWarnings::Install();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
