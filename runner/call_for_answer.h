#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace orbvane {

class MethodChannel;

// Calls `method` on the app and hands its answer to `onAnswer` on this
// thread; a refusal, an error or an app that does not listen arrive as an
// invalid QVariant (logged).
void callForAnswer(MethodChannel& channel, const QString& method, const QVariant& arguments,
                   std::function<void(const QVariant&)> onAnswer);

} // namespace orbvane
