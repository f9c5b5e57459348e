#pragma once

#include "core/util/app_error.h"

namespace orbvane {

// A runner's answer of a kind the wrapper cannot read (a number where a
// flag belongs, an app without its package name): the call failed.
class PlatformReplyError : public AppError {
public:
    explicit PlatformReplyError(const QString& message);
};

} // namespace orbvane
