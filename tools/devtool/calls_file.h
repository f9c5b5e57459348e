#pragma once

#include "channel/method_call.h"

#include <QList>
#include <QString>

namespace orbvane::devtool {

// The calls a stand-in runner received, as JSON lines {"method", "args"}
// written to FILE in one go; an empty name writes nothing. Throws AppError
// when the file cannot be written.
void writeCallsFile(const QString& file, const QList<MethodCall>& calls);

} // namespace orbvane::devtool
