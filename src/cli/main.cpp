#include <QCoreApplication>

#include "Cli.h"
#include "io/StandardStreams.h"

int main(int argc, char** argv) {
    qx84r::holdClosedStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx84rctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX84R_VERSION));
    return qx84r::cli::run(QCoreApplication::arguments());
}
