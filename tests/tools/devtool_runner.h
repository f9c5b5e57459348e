#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace orbvane::test {

struct DevtoolResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs build/bin/orbvane-devtool (tests run in the build folder) with the
// given arguments, optional standard input and environment.
DevtoolResult runDevtool(const QStringList& args, const QByteArray& input = {},
                         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

} // namespace orbvane::test
