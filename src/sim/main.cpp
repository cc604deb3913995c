// qx84r-sim: a simulated QX84R controller on a pseudo-terminal, or on a TCP
// port with --listen (the only way on Windows).
//
// Prints what to open (the terminal's path, or the port's URL) as the first
// line of stdout, then answers the controller's command set on it until
// killed, until stdin reaches end of file when it is a pipe, or until
// --exit-after-idle passes without input.
// Replies are held back as long as the 9600 bit/s line would take to carry
// the command and the reply, unless --no-pacing is given.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "files/ParameterFile.h"
#include "sim/ControllerModel.h"
#include "sim/Server.h"
#include "sim/SimOptions.h"

namespace {

qx84r::sim::ControllerModel loadModel(const std::string& path) {
    qx84r::sim::ControllerModel model;
    if (path.empty()) return model;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "qx84r-sim: could not open " << path << ": " << std::strerror(errno) << "\n";
        std::exit(2);
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        model.load(qx84r::ParameterFile::decode(text));
    } catch (const std::exception& e) {
        std::cerr << "qx84r-sim: could not load " << path << ": " << e.what() << "\n";
        std::exit(2);
    }
    return model;
}

}  // namespace

int main(int argc, char** argv) {
    qx84r::sim::Options options = qx84r::sim::parseOptions(argc, argv);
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
