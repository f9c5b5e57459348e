#pragma once

#include <QString>
#include <QStringList>

namespace orbvane::test {

struct DevtoolResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs build/bin/orbvane-devtool (tests run in the build folder) with the
// given arguments and optional standard input.
DevtoolResult runDevtool(const QStringList& args, const QByteArray& input = {});

} // namespace orbvane::test
