/*
 * Defines the runner's logging category; its debug messages are off by default.
 */
#include "runner/runner_log_category.h"

namespace orbvane {

Q_LOGGING_CATEGORY(lcRunner, "orbvane.runner", QtInfoMsg)

} // namespace orbvane
