// The text of qx84rctl --help.
#pragma once

#include <QCommandLineParser>
#include <QString>

namespace qx84r::cli {

// Qt's usage line and list of the parser's options, then the commands, the
// ports, the trace, the journal and the exit statuses.
QString helpText(const QCommandLineParser& parser);

}  // namespace qx84r::cli
