#pragma once

#include <QString>
#include <QVariant>

namespace orbvane {

class MethodChannel;

// Calls `method` on the app without waiting for or using its answer (the
// runner's notices on "orbvane/tray"). A refusal, or an app that does not
// listen, is only logged.
void callWithoutAnswer(MethodChannel& channel, const QString& method, const QVariant& arguments = {});

} // namespace orbvane
