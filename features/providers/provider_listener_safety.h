#pragma once

#include <QObject>

#include <functional>

namespace orbvane {

// Runs `callback` once the provider updates now under way have settled (on
// the next turn of the event loop), and only while `screen` still exists:
// a screen closed in between never sees it.
void afterProviderFlush(QObject& screen, std::function<void()> callback);

} // namespace orbvane
