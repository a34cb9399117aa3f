#include <gtest/gtest.h>

#include <QApplication>

// The page tests need one application object for the whole run (offscreen under CTest).
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
