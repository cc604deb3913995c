// qx84r: reads and writes every parameter of a QX84R controller through its
// serial port, and saves and loads them as parameter files.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "Version.h"
#include "app/AppController.h"
#include "app/Form1.h"
#include "app/Language.h"
#include "app/ProgramMessages.h"
#include "app/QuitSignals.h"
#include "app/Remembered.h"
#include "app/StartController.h"
#include "io/InventoryPath.h"
#include "io/ProgramText.h"
#include "io/QtText.h"
#include "io/SerialLink.h"
#include "io/SimulatorProcess.h"
#include "io/StandardStreams.h"
#include "io/TraceFile.h"

namespace {

// Bad usage, told in one line before anything else happens.
constexpr int kUsageError = 2;

// The options Qt's window classes take out of the command line themselves
// (QGuiApplication, QApplication): known here too, so that the command line
// can be checked before there is a window system to talk to, and hidden from
// the help.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"session", true},
    {"display", true},         {"geometry", true},
    {"style", true},           {"stylesheet", true},
    {"reverse", false},        {"widgetcount", false},
};

// Prints `text` on stdout; 0, or 1 with one line on stderr when it did not
// get there (a full disk, a closed stream).
int answer(const QString& text) {
    if (qx84r::tellUser(stdout, text)) return 0;
    qx84r::tellUser(stderr, QStringLiteral("qx84r: could not write to standard output\n"));
    return 1;
}

// Tells a mistake on the command line (a message box on Windows, where the
// window program has no console).
void complain(const QString& text) {
    qx84r::tellUser(stderr, QStringLiteral("qx84r: %1\n").arg(text));
}

}  // namespace

int main(int argc, char** argv) {
    qx84r::holdClosedStandardStreams();
    QCoreApplication::setApplicationName(QStringLiteral("qx84r"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(qx84r::kVersion));

    // The command line is checked before QApplication exists: that needs a
    // display, and --help, --version or a mistake in the options do not.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads and writes the parameters of a QX84R pulse motor controller over RS-232C."));
    // "-platform offscreen" as Qt takes it, not as the letters p, l, a, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Serial port of the controller (default: the last port that opened, "
                       "else %1).")
            .arg(qx84r::toQString(qx84r::SerialLink::defaultPortName())),
        QStringLiteral("NAME"));
    const QCommandLineOption simulateOption(
        QStringLiteral("simulate"), QStringLiteral("Talk to a simulated controller (qx84r-sim)."));
    const QCommandLineOption traceOption(
        QStringLiteral("trace"),
        QStringLiteral("Write every line on the wire to FILE (- for standard error), as the "
                       "Traffic window shows it."),
        QStringLiteral("FILE"));
    const QCommandLineOption noJournalOption(
        QStringLiteral("no-journal"),
        QStringLiteral("Add nothing to the journal of writes for this run."));
    const QCommandLineOption controllerOption(
        QStringLiteral("controller"),
        QStringLiteral("Open the port of the controller NAME of the inventory."),
        QStringLiteral("NAME"));
    const QCommandLineOption inventoryOption(
        QStringLiteral("inventory"),
        QStringLiteral("The inventory of controllers, whose names the port box offers beside "
                       "their ports (default: $QX84R_INVENTORY, else %1).")
            .arg(qx84r::toQString(qx84r::InventoryPath::defaultPath())),
        QStringLiteral("FILE"));
    const QCommandLineOption langOption(
        QStringLiteral("lang"),
        QStringLiteral("The window's language: %1 (default: the system's, else en).")
            .arg(qx84r::Language::available().join(QStringLiteral(", "))),
        QStringLiteral("LANG"));
    parser.addOption(portOption);
    parser.addOption(controllerOption);
    parser.addOption(inventoryOption);
    parser.addOption(simulateOption);
    parser.addOption(traceOption);
    parser.addOption(noJournalOption);
    parser.addOption(langOption);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A parameter file to open, as Load would."),
                                 QStringLiteral("[FILE]"));
    for (const QtOption& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString(),
                                  qt.takesValue ? QStringLiteral("value") : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // Unicode on Windows too, whatever the code page.
    const QStringList arguments = qx84r::programArguments(argc, argv);
    if (!parser.parse(arguments)) {
        QString why = parser.errorText();
        if (why.endsWith(QLatin1Char('.'))) why.chop(1);
        complain(QStringLiteral("%1; see qx84r --help").arg(why));
        return kUsageError;
    }
    // --help-all shows the same: Qt's own options are not this program's business.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        const QCoreApplication core(argc, argv);  // the help names the program as it was started
        return answer(parser.helpText());
    }
    if (parser.isSet(versionOption)) {
        return answer(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion()));
    }
    // One parameter file to open, as the desktop's "Open with" passes it.
    if (parser.positionalArguments().size() > 1) {
        complain(QStringLiteral("unexpected argument \"%1\"; see qx84r --help")
                     .arg(parser.positionalArguments().at(1)));
        return kUsageError;
    }
    const QString fileToOpen =
        parser.positionalArguments().isEmpty() ? QString() : parser.positionalArguments().front();
    if (parser.isSet(portOption) && parser.isSet(simulateOption)) {
        complain(QStringLiteral("--port and --simulate exclude each other"));
        return kUsageError;
    }
    if (parser.isSet(controllerOption) &&
        (parser.isSet(portOption) || parser.isSet(simulateOption))) {
        complain(QStringLiteral("--controller excludes --port and --simulate"));
        return kUsageError;
    }
    if ((parser.isSet(controllerOption) && parser.value(controllerOption).isEmpty()) ||
        (parser.isSet(inventoryOption) && parser.value(inventoryOption).isEmpty())) {
        complain(QStringLiteral("--%1 needs a value; see qx84r --help")
                     .arg(parser.isSet(controllerOption) && parser.value(controllerOption).isEmpty()
                              ? QStringLiteral("controller")
                              : QStringLiteral("inventory")));
        return kUsageError;
    }

    if (parser.isSet(langOption) &&
        !qx84r::Language::available().contains(parser.value(langOption))) {
        complain(QStringLiteral("--lang takes %1, not \"%2\"; see qx84r --help")
                     .arg(qx84r::Language::available().join(QStringLiteral(" or ")),
                          parser.value(langOption)));
        return kUsageError;
    }

    // Opened before the window: a trace that cannot be made stops the run
    // before a line is sent.
    std::shared_ptr<qx84r::TraceFile> trace;
    if (parser.isSet(traceOption)) {
        const std::string target = parser.value(traceOption).toStdString();
        if (target.empty()) {
            complain(QStringLiteral(
                "--trace needs a file name (or - for standard error); see qx84r --help"));
            return kUsageError;
        }
        try {
            trace = qx84r::TraceFile::open(target);
        } catch (const std::runtime_error& e) {
            complain(qx84r::toQString(e.what()));
            return kUsageError;
        }
    }

    QApplication app(argc, argv);
    // Before anything is said in the window and before the transfer thread
    // starts. The command line above stays English, as qx84rctl's does.
    if (const QString why = qx84r::Language::install(
            qx84r::Language::choose(parser.value(langOption), qx84r::Language::systemLanguages()));
        !why.isEmpty())
        complain(why + QStringLiteral("; the window stays in English"));

    // The port: the one given, else the last one that opened, else the
    // system's first; the connection panel says which.
    const bool simulate = parser.isSet(simulateOption);
    const qx84r::Remembered remembered;
    const auto [startPort, origin] = remembered.startPort(
        parser.isSet(portOption) ? std::optional(parser.value(portOption)) : std::nullopt,
        qx84r::toQString(qx84r::SerialLink::defaultPortName()));
    QString port = startPort;
    QString problem;
    QString problemReason;
    // The inventory's controllers, for the port box and --controller. One
    // that cannot be read leaves the window without them (and, for
    // --controller, without a port), saying why.
    const qx84r::StartController inventory = qx84r::startController(
        parser.isSet(inventoryOption) ? parser.value(inventoryOption) : QString(),
        parser.value(controllerOption));
    if (parser.isSet(controllerOption)) {
        port = inventory.port;
        problem = inventory.problem;
        problemReason = inventory.reason;
    } else if (!inventory.problem.isEmpty()) {
        complain(inventory.problem);
    }
    std::unique_ptr<qx84r::SimulatorProcess> simulator;
    if (simulate) {
        simulator = std::make_unique<qx84r::SimulatorProcess>();
        try {
            simulator->start();
            port = qx84r::toQString(simulator->portName());
        } catch (const std::exception& e) {
            port.clear();
            problem = QCoreApplication::translate("qx84r::main",
                                                  "The simulator did not start (%1). Build "
                                                  "qx84r-sim, or choose a real port and press "
                                                  "Connect")
                          .arg(qx84r::toQString(e.what()));
            problemReason =
                QCoreApplication::translate("qx84r::main", "the simulator did not start");
        }
    }

    int result = 0;
    {
        qx84r::AppController controller;
        if (trace) controller.setTrace(trace, [trace] { return trace->flush(); });
        controller.setJournal(!parser.isSet(noJournalOption));
        if (!simulate && !parser.isSet(controllerOption)) controller.setPortOrigin(origin);
        controller.setControllers(inventory.controllers);
        controller.setGoldenFiles(inventory.goldenFiles);
        qx84r::Form1 form(&controller);
        // The simulator's terminal is new each run: not a port to remember.
        remembered.attach(controller, form, !simulate);
        // SIGTERM, SIGHUP and Ctrl-C end the program as a close does, but
        // without a question, and a write stops at a cell boundary first.
        qx84r::QuitSignals quitSignals;
        QObject::connect(&quitSignals, &qx84r::QuitSignals::received, &form,
                         &qx84r::Form1::endOnRequest);
        // The file is in the grid before the port opens; a reason it could
        // not be loaded stays on the status line once the port has opened
        // (or failed to), whose news would otherwise replace it.
        if (!fileToOpen.isEmpty()) {
            form.openFile(fileToOpen);
            controller.keepStatusPastStart();
        }
        controller.start(port, problem, problemReason);
        form.show();
        // Windows: a logoff or shutdown waits for a write to stop between cells.
        quitSignals.holdSessionEndDuringWrites(&controller, &form);
        result = QApplication::exec();
        controller.shutDown();
        // Whoever sent the signal sees how the program left the controller;
        // at the end of a Windows session nobody is there to read a box.
        if (!form.endedBy().isEmpty() && !quitSignals.sessionEnding()) {
            const QString last =
                controller.messages().isEmpty() ? QString() : controller.messages().last();
            complain(QStringLiteral("ended by %1%2")
                         .arg(form.endedBy(), last.isEmpty() ? QString() : "; " + last));
        }
    }
    simulator.reset();
    if (trace) {
        // The message list told a failure while the window was open; this is
        // what stays of it.
        const std::string failure = trace->flush();
        if (!failure.empty())
            complain(qx84r::AppController::traceIncomplete(qx84r::toQString(failure)));
    }
    return result;
}
