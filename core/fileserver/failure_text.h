#pragma once

#include <QString>

#include <exception>

namespace orbvane::fileserver {

// The text of a caught failure, for the slot's log and its error line.
QString failureText(const std::exception_ptr& failure);

} // namespace orbvane::fileserver
