// main() for GoogleTest binaries that use Qt objects (QSerialPort, QProcess):
// a QCoreApplication gives the main thread the event dispatcher that those
// objects expect, even though the code under test only uses blocking calls.
//
// The programs these tests run keep a journal of writes in the user's data
// folder; a test binary started by hand (not by ctest, which sets it) points
// that folder into the build tree, so no test ever writes into a home folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

int main(int argc, char** argv) {
#ifdef QX84R_TEST_DATA_HOME
    if (std::getenv("XDG_DATA_HOME") == nullptr) ::setenv("XDG_DATA_HOME", QX84R_TEST_DATA_HOME, 1);
#endif
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
