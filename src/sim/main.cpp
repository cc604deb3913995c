// qx84r-sim: a simulated QX84R controller on a pseudo-terminal, or on a TCP
// port with --listen (the only way on Windows).
//
// Prints what to open (the terminal's path, or the port's URL) as the first
// line of stdout, then answers the controller's command set on it until
// killed, until stdin reaches end of file when it is a pipe, or until
// --exit-after-idle passes without input.
// Replies are held back as long as the 9600 bit/s line would take to carry
// the command and the reply, unless --no-pacing is given.

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "files/FileText.h"
#include "files/ParameterFile.h"
#include "sim/ControllerModel.h"
#include "sim/Server.h"
#include "sim/SimOptions.h"

namespace {

// Throws StartError when the file cannot be read or holds no parameter file.
qx84r::sim::ControllerModel loadModel(const std::string& path) {
    qx84r::sim::ControllerModel model;
    if (path.empty()) return model;
    std::string text;
    try {
        text = qx84r::readParameterFileText(path);
    } catch (const qx84r::FileTextError& e) {
        throw qx84r::sim::StartError("could not open " + path + ": " + e.reason());
    }
    try {
        model.load(qx84r::ParameterFile::decode(text));
    } catch (const std::exception& e) {
        throw qx84r::sim::StartError("could not load " + path + ": " + e.what());
    }
    return model;
}

int run(int argc, char** argv) {
    qx84r::sim::Options options = qx84r::sim::parseOptions(argc, argv);
    if (options.help) {
        std::cout << qx84r::sim::usageText();
        return 0;
    }
    qx84r::sim::ControllerModel model = loadModel(options.loadFile);
    std::unique_ptr<qx84r::sim::Channel> channel;
    if (options.listenHost) {
        channel = qx84r::sim::makeTcpChannel(*options.listenHost, options.listenPort);
    } else {
#ifdef _WIN32
        std::cerr << "qx84r-sim: Windows has no pseudo-terminals; use --listen 127.0.0.1:0\n";
        return 2;
#else
        channel = qx84r::sim::makePtyChannel();
#endif
    }
    return qx84r::sim::Server(std::move(options), std::move(model), std::move(channel)).run();
}

}  // namespace

// Every failure comes here as an exception: a bad command line and what the
// simulator cannot start from end it with 2, a failing terminal or socket
// with 1 (Server::run tells those itself).
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const qx84r::sim::UsageError& e) {
        std::cerr << "qx84r-sim: " << e.what() << "\nTry 'qx84r-sim --help'.\n";
        return 2;
    } catch (const qx84r::sim::StartError& e) {
        std::cerr << "qx84r-sim: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "qx84r-sim: " << e.what() << "\n";
        return 1;
    }
}
