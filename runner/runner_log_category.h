#pragma once

#include <QLoggingCategory>

namespace orbvane {

// The runner's logging category ("orbvane.runner"); the app library's areas
// have theirs in core/util/log_categories.h.
Q_DECLARE_LOGGING_CATEGORY(lcRunner)

} // namespace orbvane
