#include <QCoreApplication>
#include <memory>

#ifdef QX84R_HAVE_SHEET
#include <QGuiApplication>
#endif

#ifndef _WIN32
#include <csignal>
#endif

#include "Version.h"
#include "cli/Cli.h"
#include "cli/Parse.h"
#include "io/ProgramText.h"
#include "io/StandardStreams.h"

int main(int argc, char** argv) {
    qx84r::holdClosedStandardStreams();
#ifndef _WIN32
    // Output that nobody reads any more is a failed write (EPIPE), told and
    // turned into exit status 1 after the transfer, never a sudden end.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // A Windows console shows the UTF-8 that is written to it as such.
    const qx84r::Utf8Console console;
    std::unique_ptr<QCoreApplication> app;
#ifdef QX84R_HAVE_SHEET
    // sheet lays out pages with Qt Gui's fonts; on Linux on the offscreen
    // platform, so that no display is needed or used (Windows' own platform
    // needs none). Every other command stays without Gui.
    if (qx84r::cli::wantsPages(argc, argv)) {
#ifndef _WIN32
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
#endif
    if (!app) app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx84rctl"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(qx84r::kVersion));
    return qx84r::cli::run(QCoreApplication::arguments());
}
