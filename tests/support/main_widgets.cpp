/*
 * Runs the GoogleTest suite under one QApplication, which must exist before any widget.
 */
#include "ExpectedQtWarnings.h"
#include "Product.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    ExpectedQtWarnings::Install();
    QApplication app(argc, argv);
    // Set before the tests run, as QStandardPaths builds application folders from this name.
    QApplication::setApplicationName(Product::Name());
    return RUN_ALL_TESTS();
}
