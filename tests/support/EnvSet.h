// An environment variable set (or removed) for as long as the object lives,
// for the programs a test starts; what it was comes back afterwards.
// Needs Qt Core from whoever includes it.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace qx84r::test {

class EnvSet {
public:
    EnvSet(const char* name, const std::optional<QByteArray>& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvSet() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvSet(const EnvSet&) = delete;
    EnvSet& operator=(const EnvSet&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

}  // namespace qx84r::test
