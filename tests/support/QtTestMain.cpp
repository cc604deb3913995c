// main() for GoogleTest binaries that use Qt objects (QSerialPort, QProcess):
// a QCoreApplication gives the main thread the event dispatcher that those
// objects expect, even though the code under test only uses blocking calls.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
