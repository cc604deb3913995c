// qx84r: reads and writes every parameter of a QX84R controller through its
// serial port, and saves and loads them as parameter files.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <optional>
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
#include "options/Checks.h"

namespace {

using qx84r::toQString;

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

// The program's own options.
struct Options {
    QCommandLineOption port{
        QStringLiteral("port"),
        QStringLiteral("Serial port of the controller (default: the last port that opened, "
                       "else %1).")
            .arg(toQString(qx84r::SerialLink::defaultPortName())),
        QStringLiteral("NAME")};
    QCommandLineOption simulate{QStringLiteral("simulate"),
                                QStringLiteral("Talk to a simulated controller (qx84r-sim).")};
    QCommandLineOption trace{
        QStringLiteral("trace"),
        QStringLiteral("Write every line on the wire to FILE (- for standard error), as the "
                       "Traffic window shows it."),
        QStringLiteral("FILE")};
    QCommandLineOption noJournal{
        QStringLiteral("no-journal"),
        QStringLiteral("Add nothing to the journal of writes for this run.")};
    QCommandLineOption controller{
        QStringLiteral("controller"),
        QStringLiteral("Open the port of the controller NAME of the inventory."),
        QStringLiteral("NAME")};
    QCommandLineOption inventory{
        QStringLiteral("inventory"),
        QStringLiteral("The inventory of controllers, whose names the port box offers beside "
                       "their ports (default: $QX84R_INVENTORY, else %1).")
            .arg(toQString(qx84r::InventoryPath::defaultPath())),
        QStringLiteral("FILE")};
    QCommandLineOption lang{
        QStringLiteral("lang"),
        QStringLiteral("The window's language: %1 (default: the system's, else en).")
            .arg(qx84r::Language::available().join(QStringLiteral(", "))),
        QStringLiteral("LANG")};
};

// The parser of the command line with the program's options, the positional
// FILE and Qt's options (hidden from the help).
void describe(QCommandLineParser& parser, const Options& o) {
    parser.setApplicationDescription(QStringLiteral(
        "Reads and writes the parameters of a QX84R pulse motor controller over RS-232C."));
    // "-platform offscreen" as Qt takes it, not as the letters p, l, a, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const QCommandLineOption* option :
         {&o.port, &o.controller, &o.inventory, &o.simulate, &o.trace, &o.noJournal, &o.lang})
        parser.addOption(*option);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A parameter file to open, as Load would."),
                                 QStringLiteral("[FILE]"));
    for (const QtOption& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString(),
                                  qt.takesValue ? QStringLiteral("value") : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Why the options given cannot be taken together, or nothing.
std::optional<QString> refusal(const QCommandLineParser& parser, const Options& o) {
    const QString help = QStringLiteral("; see qx84r --help");
    // One parameter file to open, as the desktop's "Open with" passes it.
    if (parser.positionalArguments().size() > 1)
        return QStringLiteral("unexpected argument \"%1\"")
                   .arg(parser.positionalArguments().at(1)) +
               help;
    if (const auto why =
            qx84r::options::portOrSimulate(parser.isSet(o.port), parser.isSet(o.simulate)))
        return toQString(*why);
    if (parser.isSet(o.controller) && (parser.isSet(o.port) || parser.isSet(o.simulate)))
        return QStringLiteral("--controller excludes --port and --simulate");
    for (const QCommandLineOption* option : {&o.controller, &o.inventory}) {
        const std::string name = option->names().front().toStdString();
        if (const auto why = qx84r::options::needsValue(
                name, parser.isSet(*option), parser.value(*option).toStdString(), "a value"))
            return toQString(*why) + help;
    }
    if (parser.isSet(o.lang) && !qx84r::Language::available().contains(parser.value(o.lang)))
        return QStringLiteral("--lang takes %1, not \"%2\"")
                   .arg(qx84r::Language::available().join(QStringLiteral(" or ")),
                        parser.value(o.lang)) +
               help;
    if (const auto why =
            qx84r::options::traceTarget(parser.isSet(o.trace), parser.value(o.trace).toStdString()))
        return toQString(*why) + help;
    return std::nullopt;
}

// The trace of --trace, opened before the window: a trace that cannot be
// made stops the run before a line is sent (false, told).
bool openTrace(const QCommandLineParser& parser, const Options& o,
               std::shared_ptr<qx84r::TraceFile>& trace) {
    if (!parser.isSet(o.trace)) return true;
    try {
        trace = qx84r::TraceFile::open(parser.value(o.trace).toStdString());
        return true;
    } catch (const std::runtime_error& e) {
        complain(toQString(e.what()));
        return false;
    }
}

// Where the window starts: the port and, when it cannot be had, why.
struct Start {
    QString port;
    QString origin;  // for the connection panel: where the port came from
    QString problem;
    QString problemReason;
    qx84r::StartController inventory;
    std::unique_ptr<qx84r::SimulatorProcess> simulator;
};

// The port: the one given, else the last one that opened, else the system's
// first; --controller: the inventory's; --simulate: a simulator's, started
// here. The inventory's controllers, for the port box and --controller: one
// that cannot be read leaves the window without them (and, for
// --controller, without a port), saying why.
Start startingPoint(const QCommandLineParser& parser, const Options& o,
                    const qx84r::Remembered& remembered) {
    Start start;
    const auto [port, origin] = remembered.startPort(
        parser.isSet(o.port) ? std::optional(parser.value(o.port)) : std::nullopt,
        toQString(qx84r::SerialLink::defaultPortName()));
    start.port = port;
    start.origin = origin;
    start.inventory =
        qx84r::startController(parser.isSet(o.inventory) ? parser.value(o.inventory) : QString(),
                               parser.value(o.controller));
    if (parser.isSet(o.controller)) {
        start.port = start.inventory.port;
        start.problem = start.inventory.problem;
        start.problemReason = start.inventory.reason;
    } else if (!start.inventory.problem.isEmpty()) {
        complain(start.inventory.problem);
    }
    if (!parser.isSet(o.simulate)) return start;
    start.simulator = std::make_unique<qx84r::SimulatorProcess>();
    try {
        start.simulator->start();
        start.port = toQString(start.simulator->portName());
    } catch (const std::exception& e) {
        start.port.clear();
        start.problem = QCoreApplication::translate("qx84r::main",
                                                    "The simulator did not start (%1). Build "
                                                    "qx84r-sim, or choose a real port and press "
                                                    "Connect")
                            .arg(toQString(e.what()));
        start.problemReason =
            QCoreApplication::translate("qx84r::main", "the simulator did not start");
    }
    return start;
}

// The window, until it closes; the application's exit code.
int runWindow(const QCommandLineParser& parser, const Options& o, const Start& start,
              const qx84r::Remembered& remembered, const std::shared_ptr<qx84r::TraceFile>& trace) {
    const bool simulate = parser.isSet(o.simulate);
    qx84r::AppController controller;
    if (trace) controller.setTrace(trace, [trace] { return trace->flush(); });
    controller.setJournal(!parser.isSet(o.noJournal));
    if (!simulate && !parser.isSet(o.controller)) controller.setPortOrigin(start.origin);
    controller.setControllers(start.inventory.controllers);
    controller.setGoldenFiles(start.inventory.goldenFiles);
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
    if (!parser.positionalArguments().isEmpty()) {
        form.openFile(parser.positionalArguments().front());
        controller.keepStatusPastStart();
    }
    controller.start(start.port, start.problem, start.problemReason);
    form.show();
    // Windows: a logoff or shutdown waits for a write to stop between cells.
    quitSignals.holdSessionEndDuringWrites(&controller, &form);
    const int result = QApplication::exec();
    controller.shutDown();
    // Whoever sent the signal sees how the program left the controller;
    // at the end of a Windows session nobody is there to read a box.
    if (!form.endedBy().isEmpty() && !quitSignals.sessionEnding()) {
        const QString last =
            controller.messages().isEmpty() ? QString() : controller.messages().last();
        complain(QStringLiteral("ended by %1%2")
                     .arg(form.endedBy(), last.isEmpty() ? QString() : "; " + last));
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    qx84r::holdClosedStandardStreams();
    QCoreApplication::setApplicationName(QStringLiteral("qx84r"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(qx84r::kVersion));

    // The command line is checked before QApplication exists: that needs a
    // display, and --help, --version or a mistake in the options do not.
    QCommandLineParser parser;
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const Options o;
    describe(parser, o);
    // Unicode on Windows too, whatever the code page.
    if (!parser.parse(qx84r::programArguments(argc, argv))) {
        complain(toQString(qx84r::options::parserReason(parser.errorText().toStdString())) +
                 QStringLiteral("; see qx84r --help"));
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
    if (const std::optional<QString> why = refusal(parser, o)) {
        complain(*why);
        return kUsageError;
    }
    std::shared_ptr<qx84r::TraceFile> trace;
    if (!openTrace(parser, o, trace)) return kUsageError;

    QApplication app(argc, argv);
    // Before anything is said in the window and before the transfer thread
    // starts. The command line above stays English, as qx84rctl's does.
    if (const QString why = qx84r::Language::install(
            qx84r::Language::choose(parser.value(o.lang), qx84r::Language::systemLanguages()));
        !why.isEmpty())
        complain(why + QStringLiteral("; the window stays in English"));

    const qx84r::Remembered remembered;
    Start start = startingPoint(parser, o, remembered);
    const int result = runWindow(parser, o, start, remembered, trace);
    start.simulator.reset();
    if (trace) {
        // The message list told a failure while the window was open; this is
        // what stays of it.
        const std::string failure = trace->flush();
        if (!failure.empty()) complain(qx84r::AppController::traceIncomplete(toQString(failure)));
    }
    return result;
}
