#pragma once

#include "core/util/log_categories.h"

#include <QCoroTask>
#include <QString>

#include <exception>

namespace orbvane {

// Awaits TASK for a caller that does not wait for it, logging a failure
// instead of losing it silently: the runner's answers to notices the app
// only sends (the window's brightness, hiding the app).
template <typename T>
QCoro::Task<void> ignoringFailure(QCoro::Task<T> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "%s not taken: %s", qPrintable(what), error.what());
    }
}

} // namespace orbvane
