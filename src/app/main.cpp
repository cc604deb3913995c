// qx84r: reads and writes every parameter of a QX84R controller through its
// serial port, and saves and loads them as parameter files.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <memory>

#include "app/AppController.h"
#include "app/Form1.h"
#include "link/SerialLink.h"
#include "link/SimulatorProcess.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qx84r"));
    QApplication::setApplicationVersion(QStringLiteral(QX84R_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads and writes the parameters of a QX84R pulse motor controller over RS-232C."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Serial port of the controller (default %1).")
            .arg(QString::fromStdString(qx84r::SerialLink::defaultPortName())),
        QStringLiteral("NAME"));
    const QCommandLineOption simulateOption(
        QStringLiteral("simulate"), QStringLiteral("Talk to a simulated controller (qx84r-sim)."));
    parser.addOption(portOption);
    parser.addOption(simulateOption);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "qx84r: unexpected argument \"%s\"; see qx84r --help\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    if (parser.isSet(portOption) && parser.isSet(simulateOption)) {
        std::fprintf(stderr, "qx84r: --port and --simulate exclude each other\n");
        return 2;
    }

    QString port = parser.isSet(portOption)
                       ? parser.value(portOption)
                       : QString::fromStdString(qx84r::SerialLink::defaultPortName());
    QString problem;
    std::unique_ptr<qx84r::SimulatorProcess> simulator;
    if (parser.isSet(simulateOption)) {
        simulator = std::make_unique<qx84r::SimulatorProcess>();
        try {
            simulator->start();
            port = QString::fromStdString(simulator->portName());
        } catch (const std::exception& e) {
            port.clear();
            problem = QStringLiteral(
                          "The simulator did not start (%1). Build qx84r-sim, or "
                          "choose a real port and press Connect")
                          .arg(QString::fromStdString(e.what()));
        }
    }

    int result = 0;
    {
        qx84r::AppController controller;
        qx84r::Form1 form(&controller);
        controller.start(port, problem);
        form.show();
        result = QApplication::exec();
        controller.shutDown();
    }
    simulator.reset();
    return result;
}
